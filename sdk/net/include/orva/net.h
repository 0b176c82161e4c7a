/* Network, services and notifications: every public declaration, one header
 * per module. */
#ifndef ORVA_NET_H
#define ORVA_NET_H

#include "orva/network.h"
#include "orva/plugin.h"
#include "orva/firewall.h"
#include "orva/crontab.h"
#include "orva/timezone.h"
#include "orva/mail.h"
#include "orva/sms.h"

#endif

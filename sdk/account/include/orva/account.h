/* The accounts library: local users and groups with their database caches,
 * and the Windows-domain settings they read. */
#ifndef ORVA_ACCOUNT_H
#define ORVA_ACCOUNT_H

#include "orva/user.h"
#include "orva/user_files.h"
#include "orva/wins.h"
#include "orva/group.h"
#include "orva/domain.h"

#endif

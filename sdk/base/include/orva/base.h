/* The base library: every public declaration, one header per module. */
#ifndef ORVA_BASE_H
#define ORVA_BASE_H

#include "orva/error.h"
#include "orva/mresult.h"
#include "orva/unicode.h"
#include "orva/list.h"
#include "orva/hash.h"
#include "orva/string.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/conf.h"
#include "orva/proc.h"
#include "orva/system.h"
#include "orva/fs.h"
#include "orva/encoding.h"
#include "orva/crypt.h"
#include "orva/bdb.h"
#include "orva/log.h"

#endif

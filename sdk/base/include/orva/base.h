/* The base library: every public declaration, one header per module. */
#ifndef ORVA_BASE_H
#define ORVA_BASE_H

#include "orva/error.h"
#include "orva/mresult.h"

#endif

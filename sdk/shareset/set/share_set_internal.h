#ifndef ORVA_SHARE_SET_INTERNAL_H
#define ORVA_SHARE_SET_INTERNAL_H

#include <stddef.h>

#include "orva/share.h"

// The encrypted-data folder of a record (encryption action 6) into szOut;
// a failure logs "get encpath [%s] failed.". 0 or -1.
int ShareSetEncPathGet(ORVASHARE *pShare, char *szOut, size_t cbOut);

#endif

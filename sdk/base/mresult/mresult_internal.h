#ifndef ORVA_MRESULT_INTERNAL_H
#define ORVA_MRESULT_INTERNAL_H
#include "orva/mresult.h"
/* Grows the record to hold n steps; NULL (old block freed) on failure. */
OLIBMRESULT *OLIBCMResultIExpand(OLIBMRESULT *pMResult, uint32_t n);
#endif

#ifndef ORVA_ERROR_INTERNAL_H
#define ORVA_ERROR_INTERNAL_H
#include "orva/error.h"
/* The one process-wide record (error_record.cpp). */
extern "C" ORVA_ERR g_orvaErr;
#endif

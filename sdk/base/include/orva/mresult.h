/* The result record of a multi-step operation, and the heap growth helpers. */
#ifndef ORVA_MRESULT_H
#define ORVA_MRESULT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One heap block: the header, then one core error code per step (0 is
 * success). The block may move on OLIBCMResultInit: continue with the
 * pointer it returns. Freed with OLIBCMResultFree. */
typedef struct {
    uint32_t nItems;        /* number of core steps */
    uint32_t cbAlloc;       /* byte size recorded at allocation; growth keeps it */
    uint32_t fPluginError;  /* 1 when the plugin step failed */
    uint32_t rgCoreErrors[];
} OLIBMRESULT;

/* Bytes a record with n steps needs. */
#define OLIB_MRESULT_SIZE(n) (offsetof(OLIBMRESULT, rgCoreErrors) + 4u * (size_t)(n))
/* The size of a new record. */
#define OLIB_MRESULT_ALLOC_SIZE 80u

OLIBMRESULT *OLIBCMResultAlloc(void);
void OLIBCMResultFree(OLIBMRESULT *pMResult);
/* n steps, each set to code, plugin error 0; NULL on failure (the old block
 * is then freed). */
OLIBMRESULT *OLIBCMResultInit(OLIBMRESULT *pMResult, uint32_t n, uint32_t code);
int OLIBCMResultSetCoreError(OLIBMRESULT *pMResult, uint32_t idx, uint32_t code);
int OLIBCMResultSetPluginError(OLIBMRESULT *pMResult);
uint32_t *OLIBCMResultCoreErrorsGet(OLIBMRESULT *pMResult);
int OLIBCMResultCoreSuccess(OLIBMRESULT *pMResult);
int OLIBCMResultPluginSuccess(OLIBMRESULT *pMResult);

/* realloc that frees the old block when it fails; size 0 frees and gives NULL. */
void *OLIBCReallocf(void *pData, size_t cbSize);
/* Makes *ppData hold at least cbNeed bytes (a new block is zeroed, a grown
 * part is not) and records the new size in *pcbAlloc. 0 or -1. */
int OLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed);

#ifdef __cplusplus
}
#endif

#endif

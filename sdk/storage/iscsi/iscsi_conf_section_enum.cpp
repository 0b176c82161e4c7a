/*
 * Reads the section names of a settings file into a new list, which the caller frees, and returns
 * their number.
 */
#include "iscsi_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int ORVAISCSIConfSectionEnum(const char *szFile, OLIBSZLIST **ppslList)
{
    if (szFile == nullptr || ppslList == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    if (!OLIBCFileExist(szFile)) {
        // A missing file counts as having no sections. *ppslList is left untouched here, so
        // callers set it to null beforehand.
        return 0;
    }
    OLIBSZLIST *pslList = OLIBCSzListAlloc(1024);
    if (pslList == nullptr) {
        ORVA_LOG("Failed to OLIBCSzListAlloc, errno=0X%X", OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (OLIBCFileEnumSection(szFile, &pslList) < 0) {
        ORVA_LOG("Failed to OLIBCFileEnumSection %s, errno=0X%X", szFile, OLIBCErrGet());
        OLIBCSzListFree(pslList);
        return -1;
    }
    *ppslList = pslList;
    return pslList->nItem;
}

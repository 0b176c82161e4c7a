/*
 * Gives the index of the first flash directory record with the given name, ignoring case, or -1.
 */
#include <strings.h>

#include "flash_internal.h"

extern "C" int GetIdxByName(const char *szName, const ORVA_FIS_RECORD *pRecords, int nRecords)
{
    if (szName == nullptr || pRecords == nullptr) {
        UPDT_FUNC_LOG("parameter error");
        return -1;
    }
    char szRecord[ORVA_FIS_NAME_SIZE + 1];
    for (int i = 0; i < nRecords; i++) {
        // A record name may fill all 16 bytes without a terminator, so a terminated copy is
        // compared.
        updt::FisName(&pRecords[i], szRecord);
        if (strcasecmp(szRecord, szName) == 0) {
            return i;
        }
    }
    UPDT_FUNC_LOG("unknown partition name [%s]", szName);
    return -1;
}

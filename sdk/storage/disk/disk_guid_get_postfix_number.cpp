/*
 * Finds the number a GUID is filed under. The map file of the port kind has numbers as keys and
 * GUIDs as values, so it is loaded into a hash and its keys are tried in turn until one holds the
 * wanted GUID.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/list.h"
#include "orva/usb.h"

extern "C" int ORVADiskGuidGetPostfixNumber(const char *szGuid, int *pNumber, int portKind)
{
    if (pNumber != nullptr) {
        *pNumber = -1;
    }
    ORVA_CHECK_ARG_QUIET(nullptr != szGuid && nullptr != pNumber, -1);
    const char *szMap;
    if (portKind == ORVA_DISK_PORT_ESATA) {
        szMap = "/usr/orva/etc/esatano_guid.map";
    } else if (portKind == ORVA_DISK_PORT_USB) {
        szMap = "/usr/orva/etc/usbno_guid.map";
    } else {
        ORVA_LOG("DISK_PORT_TYPE unsupported %d", portKind);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    OLIBSZHASH *pshMap = OLIBCSzHashAlloc(1024);
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    // Registered before the null test, so one allocation is freed when the other fails. The
    // pointers are captured by reference because the calls below receive their addresses.
    orva::ScopeExit freeAll([&] {
        OLIBCSzHashFree(pshMap);
        OLIBCSzListFree(pslKeys);
    });
    if (pshMap == nullptr || pslKeys == nullptr) {
        return -1;
    }
    if (OLIBCFileGetPair(szMap, &pshMap) < 0 || OLIBCSzHashEnumKey(pshMap, &pslKeys) < 0) {
        return -1;
    }
    for (int i = 0; i < pslKeys->nItem; i++) {
        const char *szKey = pslKeys->item[i];
        const char *szValue = OLIBCSzHashGetValue(pshMap, szKey);
        if (szValue == nullptr || strcmp(szValue, szGuid) != 0) {
            continue;
        }
        char *pEnd = nullptr;
        // strtol() reports overflow through errno but does not clear it on success.
        errno = 0;
        long number = strtol(szKey, &pEnd, 10);
        // A key that is not a number names no disk.
        if (pEnd == szKey || *pEnd != '\0' || errno != 0 || number < 0 || number > INT32_MAX) {
            // The search goes on, as another key may hold the same GUID. "12" is accepted; "12a",
            // "-1" and "2147483648" are passed over.
            continue;
        }
        *pNumber = static_cast<int>(number);
        return 0;
    }
    return -1;
}

#include <syslog.h>

#include "network_internal.h"
#include "novator/updt.h"
#include "orva/autoblock.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/ftputil.h"
#include "orva/list.h"

namespace {

// The old FTP switch becomes the auto-block setting, then goes; under the
// settings file's lock from its read to the key's removal. 0 or -1.
int ConvertSwitch(void *)
{
    if (OLIBCFileCheckKeyValue(ORVA_INFO_CONF, "ftpipautodeny", "yes", 0) == 1) {
        const ORVAAUTOBLOCKCONF conf = {5, 10, 0};
        if (ORVAAutoBlockConfSet(&conf) < 0) {
            ORVA_LOG("Failed to set autoblock config.");
            return -1;
        }
    }
    return OLIBCFileRemoveKey(ORVA_INFO_CONF, "ftpipautodeny") < 0 ? -1 : 0;
}

}  // namespace

// The FTP deny list moves into the auto-block list. The old switch goes only
// once the auto-block settings that replace it are stored, and the FTP
// entries, which tell a later run that there is nothing left to do, only
// once the switch is gone and every address is blocked the new way: a run
// cut or failed before that finds them and finishes.
extern "C" int AutoBlockConvertFTPBlockIP(void)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(1024);
    if (psl == nullptr) {
        ORVA_LOG("Out of memory!!");
        return -1;
    }
    OLIBCSzListSort(psl, 1);
    int ret = 0;
    const int n = ConnSecurityDenyIPEnum(&psl);
    if (n < 0) {
        ORVA_LOG("Failed to get FTP blocked ip list.");
        ret = -1;
    } else if (n > 0) {
        const bool fConf = UPDTIInfoLocked(ConvertSwitch, nullptr) == 0;
        if (!fConf) {
            ret = -1;
        }
        // An old build's list holds 8-byte IPv4 records, which an addition
        // would drop as a partial record: it takes the current form first.
        bool fAll = UPDTConvertDenyFile(ORVA_AUTOBLOCK_LIST) == 0;
        if (!fAll) {
            ORVA_LOG("Failed to convert [%s] before adding the FTP blocked hosts.", ORVA_AUTOBLOCK_LIST);
            ret = -1;
        }
        for (int i = 0; fAll && i < n; ++i) {
            const char *szIp = OLIBCSzListGet(psl, i);
            if (szIp != nullptr && ORVAAutoBlockIPAdd(szIp) < 0) {
                ORVA_LOG("ORVAAutoBlockIPAdd() failed!! szIP=[%s], orvaerr=[0x%04X]", szIp, OLIBCErrGet());
                fAll = false;
                ret = -1;
            }
        }
        if (fAll && fConf && ConnSecurityDenyIPDelete(psl) < 0) {
            ORVA_LOG("Failed to delete FTP blocked hosts. orvaerr=[0x%04X]", OLIBCErrGet());
            ret = -1;
        }
    }
    ORVA_LOG("%s, err: %d", "AutoBlockConvertFTPBlockIP", ret);
    OLIBCSzListFree(psl);
    return ret;
}

// The volume-group and physical-volume enumerations over what the
// volume-manager tools print (stand-in "/sbin/vgs" and "/sbin/pvs").
// Input: a selector byte (the tools' exit status), then the group listing,
// a group's PV listing, a group's LV listing and the PV listing, separated
// by NUL bytes. The count returned is the length of the list, every group
// has physical volumes, texts end in their fields, and the search finds a
// group by its own uuid.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "fuzz_support.h"
#include "orva/lvm.h"

namespace {

bool Ended(const char *sz, size_t cb)
{
    return strnlen(sz, cb) < cb;
}

void Script(const char *szPath, const char *szText)
{
    orvafuzz::WriteWhole(szPath, szText, strlen(szText));
    chmod(szPath, 0755);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/tmp/lvm", 0755);
    Script("/bin/get_key_value", "#!/bin/sh\necho yes\n");
    Script("/sbin/vgs",
           "#!/bin/sh\n"
           "case \"$3$4\" in\n"
           "pv_name*) /bin/cat /tmp/lvm/pv ;;\n"
           "*lv_name,lv_uuid,lv_size) /bin/cat /tmp/lvm/lv ;;\n"
           "*) /bin/cat /tmp/lvm/vg ;;\n"
           "esac\n"
           "exit $(/bin/cat /tmp/lvm/status)\n");
    Script("/sbin/pvs", "#!/bin/sh\n/bin/cat /tmp/lvm/pvs\nexit $(/bin/cat /tmp/lvm/status)\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const char *const rgszFile[] = {"/tmp/lvm/vg", "/tmp/lvm/pv", "/tmp/lvm/lv", "/tmp/lvm/pvs"};
    for (int i = 0; i < 4; i++) {
        std::string part = i < 3 ? in.Text('\0') : orvafuzz::CText(in.Rest());
        orvafuzz::WriteWhole(rgszFile[i], part.data(), part.size());
    }
    const char *szStatus = (sel & 7) == 7 ? "1\n" : "0\n";
    orvafuzz::WriteWhole("/tmp/lvm/status", szStatus, 2);

    LVM_VG_SB_LIST *pList = reinterpret_cast<LVM_VG_SB_LIST *>(1);
    const int n = ORVALvmVgSbEnum(&pList);
    if (n < 0) {
        if (pList != nullptr) {
            abort();
        }
    } else {
        int count = 0;
        for (const LVM_VG_SB_LIST *p = pList; p != nullptr; p = p->pNext) {
            const LVM_VG_SB *pVg = p->pVgSb;
            if (++count > n || pVg == nullptr || pVg->pslPVList == nullptr || pVg->pslPVList->nItem < 1 ||
                !Ended(pVg->szName, sizeof(pVg->szName)) || !Ended(pVg->szPath, sizeof(pVg->szPath)) ||
                !Ended(pVg->szUUID, sizeof(pVg->szUUID))) {
                abort();
            }
            for (const ORVALVINFO *pLv = pVg->pLVList; pLv != nullptr; pLv = pLv->pNext) {
                if (!Ended(pLv->szName, sizeof(pLv->szName)) || !Ended(pLv->szPath, sizeof(pLv->szPath)) ||
                    !Ended(pLv->szUUID, sizeof(pLv->szUUID))) {
                    abort();
                }
            }
        }
        if (count != n) {
            abort();
        }
        if (pList != nullptr) {
            LVM_VG_SB_FILTER filter;
            memset(&filter, 0, sizeof(filter));
            filter.szUUID = pList->pVgSb->szUUID;
            LVM_VG_SB *pFound = nullptr;
            if (ORVALvmVgSbListSearch(pList, &filter, &pFound) != 1 || pFound == nullptr ||
                strcmp(pFound->szUUID, pList->pVgSb->szUUID) != 0) {
                abort();
            }
        }
        ORVALvmVgSbListFree(pList);
    }

    LVM_PV_SB_LIST *pPvs = reinterpret_cast<LVM_PV_SB_LIST *>(1);
    const int nPv = ORVALvmPvSbEnum(&pPvs);
    if (nPv < 0) {
        if (pPvs != nullptr) {
            abort();
        }
    } else {
        int count = 0;
        for (const LVM_PV_SB_LIST *p = pPvs; p != nullptr; p = p->pNext) {
            count++;
        }
        if (count != nPv) {
            abort();
        }
        ORVALvmPvSbListFree(pPvs);
    }
    return 0;
}

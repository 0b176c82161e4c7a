/*
 * Sets the "admin users" line of smb.conf to suit the security mode. ORVAGroupAddDomainAdminGroup
 * owns the hash and the lock and calls AddDomainAdminGroupLocked, which reads the [global]
 * section, works out the domain's default admin groups and writes the line.
 */
#include <string.h>

#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/lock.h"
#include "orva/share.h"
#include "groupadmin_internal.h"

namespace {

// The caller must hold lock_smb for the whole call, since the value written depends on the section
// read here. The hash stays the caller's to free.
int AddDomainAdminGroupLocked(OLIBSZHASH **ppshGlobal)
{
    // A result of 0 fails too, not just a negative one.
    if (OLIBCFileGetSection(ORVA_SMB_CONF, "global", ppshGlobal) < 1) {
        ORVA_LOG("OLIBCFileGetSection(%s, %s) fail (%m)[0x%04X %s:%d]", ORVA_SMB_CONF, "global", OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    const char *szSecurity = OLIBCSzHashGetValue(*ppshGlobal, "security");
    if (szSecurity == nullptr) {
        ORVA_LOG("OLIBCSzHashGetValue(security) fail[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    // Stays empty unless the mode is "ads" or "domain", so outside a domain the line is written
    // without names.
    char szValue[1030] = "";
    if (strcmp(szSecurity, "ads") == 0 || strcmp(szSecurity, "domain") == 0) {
        const char *szWorkgroup = OLIBCSzHashGetValue(*ppshGlobal, "workgroup");
        if (szWorkgroup == nullptr) {
            ORVA_LOG("OLIBCSzHashGetValue(workgroup) fail[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
        if (ORVAGroupGetDefaultDomainAdminGroup(szWorkgroup, szValue, sizeof(szValue)) != 0) {
            ORVA_LOG("ORVAGroupGetDefaultDomainAdminGroup fail[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
    }
    // Only the lines of "admin users" change: a setting Samba reads on over
    // several lines keeps its value and takes in no other.
    const char *szKey = "admin users";
    const char *szNewValue = szValue;
    if (ORVAWinSmbConfGlobalSet(&szKey, &szNewValue, 1) != 1) {
        ORVA_LOG("Fail to OLIBCFileSetSection(%s, %s) for adding 'admin users'[0x%04X %s:%d]", ORVA_SMB_CONF,
                 "global", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAGroupAddDomainAdminGroup(void)
{
    OLIBSZHASH *pshGlobal = OLIBCSzHashAlloc(1024);
    if (pshGlobal == nullptr) {
        ORVA_LOG("Failed to alloc hash, (%m)[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    // Captured by reference, so it frees whichever hash the pointer holds after the section was
    // read.
    orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshGlobal); });
    // Share writers dump smb.conf under lock_smb: a write between our read
    // and our write would be lost.
    if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_EX | ORVA_LOCK_NB, 10) != 0) {
        return -1;
    }
    int result = AddDomainAdminGroupLocked(&pshGlobal);
    // A failed unlock gives -1 even though smb.conf may already have been changed.
    if (OLIBCFileUnlock(ORVA_LOCK_SMB) != 0) {
        result = -1;
    }
    return result;
}

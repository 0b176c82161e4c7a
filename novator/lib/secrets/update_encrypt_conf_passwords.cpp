/*
 * Brings the passwords in three settings files to the current form through
 * StrCryptUpdateFileSecKey. A failure is kept in ret but stops nothing, so the remaining passwords
 * still get their turn.
 */
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"
#include "secrets_internal.h"

extern "C" int UpdateEncryptConfPasswords(void)
{
    int ret = 0;
    if (StrCryptUpdateFileSecKey("/usr/orva/etc/private/ldapbrowser.conf", "root", "bindpw") < 0) {
        ret = -1;
    }
    if (StrCryptUpdateFileSecKey("/usr/orva/etc/printer.conf", "Google Cloud Print", "google pass") < 0) {
        ret = -1;
    }
    const char kMount[] = "/usr/orva/etc/mount.conf";
    OLIBSZLIST *pslSections = OLIBCSzListAlloc(1024);
    if (pslSections == nullptr) {
        ret = -1;
    } else if (OLIBCFileEnumSection(kMount, &pslSections) >= 0) {
        // Each section of the mount file is tried; those without a password come back as success.
        for (int i = 0; i < pslSections->nItem; ++i) {
            if (StrCryptUpdateFileSecKey(kMount, OLIBCSzListGet(pslSections, i), "password") < 0) {
                ret = -1;
            }
        }
    }
    OLIBCSzListFree(pslSections);
    return ret;
}

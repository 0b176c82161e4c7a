#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>

#include <string>

#include "system_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpdateBackupOldMailConf(void)
{
    static const char kOldConf[] = "/usr/orva/etc/packages/Letterbay/OldConf/";
    static const struct {
        const char *szFile;
        const char *szName;
    } kFiles[] = {
        {"/usr/orva/postbay/etc/aliases", "aliases"},
        {"/usr/orva/postbay/etc/main.cf", "main.cf"},
        {"/usr/orva/postbay/etc/master.cf", "master.cf"},
        {"/usr/orva/postbay/etc/dovecot.conf", "dovecot.conf"},
    };
    if (UPDTExecute("/bin/mkdir -p /usr/orva/etc/packages/Letterbay/OldConf > /dev/null 2>&1") != 0) {
        ORVA_LOG("backup aliases failed.");
    }
    // Every copy is tried; one that could not be made is reported, as the
    // old settings would be gone once the package's new ones replace them.
    // A file the old build never had is nothing to keep.
    int ret = 0;
    for (const auto &f : kFiles) {
        // A later run meets the new build's files: the backup of the old
        // ones is kept.
        struct stat st;
        if (lstat((std::string(kOldConf) + f.szName).c_str(), &st) == 0) {
            continue;
        }
        // Whole or not at all: the existing copy above is never made again,
        // so a half one (a cut or a failed write) would stay for good. The
        // copy keeps the source's permission bits, less write for group and others.
        if (UPDTICopyWhole(f.szFile, (std::string(kOldConf) + f.szName).c_str(), 1, 0755) != 0) {
            ORVA_LOG("backup %s failed.", f.szName);
            if (stat(f.szFile, &st) == 0 || errno != ENOENT) {
                ret = -1;
            }
        }
    }
    return ret;
}

// The SFTP settings (its own keys and the FTP record's) and the chroot
// users, read from any settings file and chroot list; the record released.
// Input: the settings file ended by a form feed, then the chroot list.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "fuzz_support.h"
#include "orva/ftputil.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const std::string info = in.Text('\f');
    const std::string list = in.Rest();
    orvafuzz::WriteWhole("/etc/orvainfo.conf", info.data(), info.size());
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    orvafuzz::WriteWhole(ORVA_FTP_CHROOT_CONF, list.data(), list.size());

    ORVASFTPCONF conf = {};
    if (ORVASFTPConfigGet(ORVA_SFTP_CONF_SETTINGS | ORVA_SFTP_CONF_CHROOT, &conf) == 0) {
        if (conf.port == 0 || (conf.fEnabled != 0 && conf.fEnabled != 1) ||
            (conf.szAnonymousRoot != nullptr && conf.szAnonymousRoot[0] == '\0')) {
            abort();
        }
        for (int i = 0; conf.pslChrootUsers != nullptr && i < conf.pslChrootUsers->nItem; ++i) {
            const char *szName = conf.pslChrootUsers->item[i];
            if (szName[0] == '\0' || szName[0] == '#' || strchr(szName, '\n') != nullptr) {
                abort();
            }
        }
    } else if (conf.szAnonymousRoot != nullptr || conf.pslChrootUsers != nullptr) {
        abort();  // a failed read leaves nothing to free
    }
    ORVASFTPConfigFree(&conf);
    ORVASFTPConfigFree(&conf);
    return 0;
}

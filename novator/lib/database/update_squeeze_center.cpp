#include <errno.h>
#include <stdio.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/updt.h"
#include "orva/errcheck.h"

namespace {

struct ErrMsgFile {
    const char *szName;
    const char *szPackage;
    const char *szSystem;
};

const ErrMsgFile kFiles[] = {
    {"errmsg.sys", "/var/packages/SqueezeCenter/target/MySQL/errmsg.sys",
     "/usr/orva/mysql/share/mysql/english/errmsg.sys"},
    {"errmsg.txt", "/var/packages/SqueezeCenter/target/MySQL/errmsg.txt", "/usr/orva/mysql/share/mysql/errmsg.txt"},
};

}  // namespace

extern "C" int UpdateSqueezeCenter(void)
{
    int ret = 0;
    for (const ErrMsgFile &f : kFiles) {
        char szTarget[8];
        // Only a file that is no link yet is replaced; a missing one is
        // left alone.
        if (readlink(f.szPackage, szTarget, sizeof(szTarget)) >= 0 || errno != EINVAL) {
            continue;
        }
        if (unlink(f.szPackage) != 0) {
            ORVA_LOG("Failed to remove %s in Squeeze Center.", f.szName);
            ret = -1;
            continue;
        }
        char szCmd[256];
        snprintf(szCmd, sizeof(szCmd), "/bin/ln -s %s %s", f.szSystem, f.szPackage);
        if (UPDTExecute(szCmd) != 0) {
            ORVA_LOG("Failed to link %s in Squeeze Center from system.", f.szName);
            ret = -1;
        }
    }
    ORVA_LOG("%s, err: %d", "UpdateSqueezeCenter", ret);
    return ret;
}

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "novator/steps.h"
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

bool IsLink(const char *szPath)
{
    struct stat st;
    return lstat(szPath, &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// The package's file is replaced by the link in one rename: a cut or a
// failure leaves the file or the link at its name, never neither.
extern "C" int UpdateSqueezeCenter(void)
{
    int ret = 0;
    for (const ErrMsgFile &f : kFiles) {
        // The link is made beside the file first; one a cut run left there
        // goes.
        const std::string tmp = std::string(f.szPackage) + ".orva-link";
        if (IsLink(tmp.c_str())) {
            unlink(tmp.c_str());
        }
        char szTarget[8];
        // Only a file that is no link yet is replaced; a missing one is
        // left alone.
        if (readlink(f.szPackage, szTarget, sizeof(szTarget)) >= 0 || errno != EINVAL) {
            continue;
        }
        char szCmd[256];
        snprintf(szCmd, sizeof(szCmd), "/bin/ln -s %s %s", f.szSystem, tmp.c_str());
        if (UPDTExecuteArgv(szCmd, "/bin/ln", "-s", f.szSystem, tmp.c_str(), nullptr) != 0 || !IsLink(tmp.c_str())) {
            ORVA_LOG("Failed to link %s in Squeeze Center from system.", f.szName);
            ret = -1;
            continue;
        }
        if (rename(tmp.c_str(), f.szPackage) != 0) {
            ORVA_LOG("Failed to remove %s in Squeeze Center.", f.szName);
            unlink(tmp.c_str());
            ret = -1;
        }
    }
    ORVA_LOG("%s, err: %d", "UpdateSqueezeCenter", ret);
    return ret;
}

/*
 * Deletes the rc.d scripts whose name, less the .sh ending, exists as an entry in /var/packages;
 * other scripts stay. A listing error fails the step before anything is deleted. A script that
 * cannot be removed is only logged, and the loop goes on.
 */
#include <errno.h>
#include <glob.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpdateRemovePackageRcScripts(void)
{
    static const char kRcDir[] = "/usr/local/etc/rc.d";
    char szPattern[64];
    snprintf(szPattern, sizeof(szPattern), "%s/*.sh", kRcDir);
    glob_t gl;
    memset(&gl, 0, sizeof(gl));
    const int rc = glob(szPattern, GLOB_ERR | GLOB_NOSORT, nullptr, &gl);
    // Nothing to delete is no failure; only a folder that cannot be read is.
    if (rc == GLOB_NOMATCH || (rc == GLOB_ABORTED && access(kRcDir, F_OK) != 0 && errno == ENOENT)) {
        globfree(&gl);
        return 0;
    }
    if (rc != 0) {
        globfree(&gl);
        ORVA_LOG("Failed to list [%s]", szPattern);
        return -1;
    }
    for (size_t i = 0; i < gl.gl_pathc; i++) {
        const char *szScript = gl.gl_pathv[i];
        const char *szBase = strrchr(szScript, '/') + 1;
        // The glob pattern guarantees both the slash and the three-character ending, so
        // /usr/local/etc/rc.d/foo.sh gives foo.
        const std::string package(szBase, strlen(szBase) - 3);
        struct stat st;
        // An empty name would test /var/packages/ itself and so count as a match.
        if (package.empty() || stat((std::string("/var/packages/") + package).c_str(), &st) != 0) {
            continue;
        }
        if (unlink(szScript) != 0) {
            ORVA_LOG("Failed to remove [%s], errno=%m", szScript);
        }
    }
    globfree(&gl);
    return 0;
}

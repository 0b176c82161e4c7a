#include <sys/stat.h>
#include <syslog.h>

#include "web_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

namespace {

// "RewriteOptions Inherit" on its own line after each line holding
// "RewriteEngine on", unless that next line already is it: a second run
// leaves a converted file as it is. Lines reach sed one at a time, so the
// next one is read in ahead (N); an added line goes out before the line
// after it is looked at again (P, D).
const char kExpr[] =
    "/^RewriteOptions Inherit\\n/{\n"
    "P\n"
    "D\n"
    "}\n"
    "/RewriteEngine on/{\n"
    "$!N\n"
    "/\\n/!s/$/\\nRewriteOptions Inherit/\n"
    "/\\nRewriteOptions Inherit$/!s/\\n/\\nRewriteOptions Inherit\\n/\n"
    "P\n"
    "D\n"
    "}";

}  // namespace

// The alternative-port sites inherit the main site's rewrite rules.
extern "C" int UpdateApacheAltPortConf(void)
{
    const char *rgszDirs[2];
    int nDirs = 0;
    struct stat st;
    for (const char *szDir : {"/usr/orva/etc/sites-available", "/usr/orva/etc/sites-enabled"}) {
        // find refuses a missing folder, which would fail the edit of the other.
        if (stat(szDir, &st) == 0 && S_ISDIR(st.st_mode)) {
            rgszDirs[nDirs++] = szDir;
        }
    }
    if (nDirs == 0) {
        return 0;
    }
    if (UPDTIBusyboxFindSed(rgszDirs, nDirs, "*.alt_port*", kExpr) != 0) {
        ORVA_LOG("Fail to UpdateApacheAltPortConf");
        return -1;
    }
    return 0;
}

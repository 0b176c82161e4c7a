#include <string>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "userset_internal.h"

// "-T": an existing target folder is replaced only when empty and never
// entered, so the old folder cannot end up nested inside it.
int UserFolderMove(const char *szFrom, const char *szTo, int fForce, const char *szSrc, int line)
{
    ORVA_CHECK_ARG(((void *)0) != szFrom && ((void *)0) != szTo, -1);
    const char *rgszArgv[6] = {USER_MV_PATH};
    int c = 1;
    if (fForce) {
        rgszArgv[c++] = "-f";
    }
    rgszArgv[c++] = "-T";
    rgszArgv[c++] = szFrom;
    rgszArgv[c++] = szTo;
    rgszArgv[c] = nullptr;
    const int ret = OLIBCProcExecIO(USER_MV_PATH, const_cast<char *const *>(rgszArgv), nullptr);
    if (ret != 0) {
        std::string words;
        for (int i = 0; i < c; i++) {
            words += i == 0 ? "" : " ";
            words += rgszArgv[i];
        }
        syslog(LOG_ERR, "%s:%d cmd failed:%s.", szSrc, line, words.c_str());
    }
    return ret;
}

/*
 * Tells whether an absolute path leads to a folder, links followed; "/" alone is too short and is
 * refused as a bad argument, while a failed stat just gives 0.
 */
#include <string.h>
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int OLIBCFileCheckDir(const char *szPath)
{
    if (szPath == nullptr || strlen(szPath) < 2 || szPath[0] != '/') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Parameters error. [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return 0;
    }
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

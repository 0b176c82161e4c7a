/*
 * Runs busybox find over the given folders and lets sed edit each regular file found in place,
 * narrowed by szName unless that is null.
 */
#include <stddef.h>

#include <vector>

#include "lib_internal.h"
#include "orva/proc.h"

int UPDTIBusyboxFindSed(const char *const *rgszDirs, int nDirs, const char *szName, const char *szExpr)
{
    if (rgszDirs == nullptr || nDirs <= 0 || szExpr == nullptr) {
        return -1;
    }
    std::vector<const char *> argv = {UPDT_BUSYBOX, "find"};
    argv.insert(argv.end(), rgszDirs, rgszDirs + nDirs);
    argv.insert(argv.end(), {"-type", "f"});
    if (szName != nullptr) {
        argv.insert(argv.end(), {"-name", szName});
    }
    // Each item is its own argument, so ";" needs no shell escape; nullptr ends the vector.
    argv.insert(argv.end(), {"-exec", "sed", "-i", szExpr, "{}", ";", nullptr});
    return OLIBCProcExecv(UPDT_BUSYBOX, const_cast<char *const *>(argv.data()), 1) == 0 ? 0 : -1;
}

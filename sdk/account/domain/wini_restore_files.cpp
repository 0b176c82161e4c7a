/*
 * Undoes a join's file changes by renaming the ".bak" copies back over the files they belong to.
 */
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "domain_internal.h"

extern "C" void WINIRestoreFiles(void)
{
    using namespace orva::domain;
    // Entry 0 stands apart: without a copy it is left as it is, not deleted like the entries in
    // the loop.
    const std::string smbBak = std::string(kBackupSet[0]) + ".bak";
    if (access(smbBak.c_str(), F_OK) == 0) {
        rename(smbBak.c_str(), kBackupSet[0]);
    }
    // A list without a copy did not exist before the join.
    for (size_t i = 1; i < kBackupRestored; i++) {
        const std::string bak = std::string(kBackupSet[i]) + ".bak";
        if (access(bak.c_str(), F_OK) == 0) {
            rename(bak.c_str(), kBackupSet[i]);
        } else {
            unlink(kBackupSet[i]);
        }
    }
}

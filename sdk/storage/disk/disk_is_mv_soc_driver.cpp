/*
 * Answers 0 for any path without looking at the disk; null gives -1.
 */
#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskIsMvSocDriver(const char *szPath)
{
    if (szPath == nullptr) {
        ORVA_LOG("Bad parameter");
        return -1;
    }
    return 0;
}

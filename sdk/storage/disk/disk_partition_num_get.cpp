#include <stdio.h>
#include <string.h>

#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskPartitionNumGet(const char *szPartName, char *szDiskName, int cbDiskName)
{
    // The scan needs a field width of at least 1.
    ORVA_CHECK_ARG_QUIET(nullptr != szPartName && nullptr != szDiskName && 2 <= cbDiskName, -1);
    if (szPartName[0] == '\0') {
        return -1;
    }
    // The disk name runs up to the first digit 1 to 9, the number follows.
    char szFormat[32];
    snprintf(szFormat, sizeof(szFormat), "%%%d[^1-9]%%d", cbDiskName - 1);
    szDiskName[0] = '\0';
    int num = 0;
    int nScanned = sscanf(szPartName, szFormat, szDiskName, &num);
    // The number must follow the disk name at once: a name cut by the
    // buffer, or blanks and a sign that the number scan passes over, would
    // give a disk and number that do not make up the name.
    const char chNext = nScanned == 2 ? szPartName[strlen(szDiskName)] : '\0';
    if (nScanned == 2 && chNext >= '1' && chNext <= '9') {
        return num;
    }
    // Only a whole disk name without a number is a disk; a name cut by the
    // buffer or one that is no disk name is not.
    if (nScanned == 1 && strcmp(szDiskName, szPartName) == 0) {
        return 0;
    }
    return -1;
}

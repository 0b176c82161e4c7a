/*
 * Turns a disk or partition path into a position: the port kind gives the disk type, the digits
 * give the partition number and the letters give the unit and disk index. *pPos is written only
 * after the path has been accepted, so a failure leaves it unchanged.
 */
#include <string.h>

#include "disk_internal.h"
#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/external.h"

namespace {

constexpr int kPortEsata = 2;
constexpr int kPortEbox = 3;
constexpr int kPortSeven = 7;

int LetterIndex(char c)
{
    // 0x60 is the code just before 'a', so 'a' gives 1, 'c' gives 3 and 's' gives 19.
    return static_cast<unsigned char>(c) - 0x60;
}

bool IsLetter(char c)
{
    return c >= 'a' && c <= 'z';
}

}  // namespace

extern "C" int ORVADiskPathParse(const char *szPath, ORVADISKPOS *pPos)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szPath && nullptr != pPos, -1);
    int portKind = ORVAExternalDiskPortCheck(szPath);
    const char *szName = ORVADiskIStripDev(szPath);
    char szDisk[128];
    // An unknown port skips the number scan and shares its -1, so one test covers both failures. A
    // whole disk gives 0.
    int partitionNum = portKind != ORVA_PORT_NONE ? ORVADiskPartitionNumGet(szName, szDisk, sizeof(szDisk)) : -1;
    if (partitionNum < 0) {
        ORVA_LOG("bad paramters: unknown device, disk path: %s", szPath);
        return -1;
    }

    // A port kind the switch does not know is only logged; it keeps this type and the call still
    // succeeds.
    uint32_t diskType = ORVA_DISK_TYPE_INTERNAL;
    switch (portKind) {
    case ORVA_PORT_INTERNAL:
        diskType = ORVA_DISK_TYPE_INTERNAL;
        break;
    case kPortEsata:
        diskType = ORVA_DISK_TYPE_ESATA;
        break;
    case kPortEbox:
        diskType = ORVA_DISK_TYPE_EBOX;
        break;
    case ORVA_PORT_USB:
        diskType = ORVA_DISK_TYPE_USB;
        break;
    case kPortSeven:
        diskType = ORVA_DISK_TYPE_PORT7;
        break;
    default:
        ORVA_LOG("Unknown diskType");
        break;
    }

    // "hd" names count from the letter after "hd"; all others from their
    // first letter (so "sd" names all get the index of 's').
    const char *szLetters = strncmp(szName, "hd", 2) == 0 ? szName + 2 : szName;
    pPos->diskType = diskType;
    pPos->partitionNum = partitionNum;
    if (portKind == kPortEbox) {
        pPos->unitIndex = LetterIndex(szLetters[0]);
        // Here the first letter is the unit and the second the disk: "ab" gives 1 and 2. With a
        // single letter both get the same index.
        pPos->diskIndex = LetterIndex(IsLetter(szLetters[1]) ? szLetters[1] : szLetters[0]);
    } else {
        pPos->unitIndex = 0;
        // "hdb3" gives disk index 2 and partition 3.
        pPos->diskIndex = LetterIndex(szLetters[0]);
    }
    return 0;
}

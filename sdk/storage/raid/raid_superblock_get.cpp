// The superblock summary of a member, from the examine report of the
// platform's RAID tool.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "orva/string.h"
#include "raid_internal.h"

namespace {

// Report lines are read as a 1024-byte line buffer would take them.
constexpr size_t kLineMax = 1023;

// Splits the line in place at its first colon and stores the value if the key is a known one;
// other keys are ignored. A value in a form it cannot read gives -1, which ends the whole parse.
int ParseKeyValue(char *szLine, char *pColon, ORVARAIDSB *pSb, bool *pfLevel)
{
    *pColon = '\0';
    char *szKey = szLine;
    char *szVal = pColon + 1;
    if (OLIBCStrTrimSpace(szKey, nullptr) < 0 || OLIBCStrTrimSpace(szVal, nullptr) < 0) {
        ORVA_LOG("Failed to trim key:'%s' or val: '%s'.", szKey, szVal);
        return -1;
    }
    if (strcmp(szKey, "Version") == 0) {
        char *pDot = strchr(szVal, '.');
        if (pDot == nullptr) {
            ORVA_LOG("bad version format: '%s'.", szVal);
            return -1;
        }
        *pDot = '\0';
        // "1.2" was cut at the dot and gives major 1 and minor 2.
        pSb->majorVersion = ParseInt(szVal);
        pSb->minorVersion = ParseInt(pDot + 1);
    } else if (strcmp(szKey, "Array UUID") == 0 || strcmp(szKey, "UUID") == 0) {
        // "<uuid> (local to host ...)": the blank before the remark ends it.
        if (char *pParen = strchr(szVal, '('); pParen != nullptr) {
            // Index 0 is for a value that starts with the parenthesis, where no character of the
            // value comes before it.
            pParen[pParen > szVal ? -1 : 0] = '\0';
        }
        snprintf(pSb->szUuid, sizeof(pSb->szUuid), "%s", szVal);
    } else if (strcmp(szKey, "Raid Devices") == 0) {
        pSb->raidDevices = ParseInt(szVal);
    } else if (strcmp(szKey, "Raid Level") == 0) {
        pSb->level = ORVARaidILevelFromName(szVal);
        *pfLevel = true;
    } else if (strcmp(szKey, "Name") == 0 || strcmp(szKey, "Preferred Minor") == 0) {
        // A name such as "host:2" counts from its last colon, a preferred minor is the bare
        // number; both give "/dev/md2".
        const char *pColonVal = strrchr(szVal, ':');
        snprintf(pSb->szArrayPath, sizeof(pSb->szArrayPath), "/dev/md%d",
                 ParseInt(pColonVal != nullptr ? pColonVal + 1 : szVal));
    } else if (strcmp(szKey, "Device Role") == 0) {
        // "Active device " is 14 characters long, so "Active device 3" gives role 3. A spare gets
        // -1.
        if (strncmp(szVal, "Active device ", 14) == 0) {
            pSb->role = ParseInt(szVal + 14);
        } else if (strncmp(szVal, "spare", 5) == 0) {
            pSb->role = -1;
        } else {
            ORVA_LOG("bad device order format: '%s'.", szVal);
            return -1;
        }
    } else if (strcmp(szKey, "Events") == 0) {
        pSb->events = ParseInt(szVal);
    }
    return 0;
}

int ParseLine(char *szLine, ORVARAIDSB *pSb, bool *pfLevel)
{
    if (char *pColon = strchr(szLine, ':'); pColon != nullptr) {
        return ParseKeyValue(szLine, pColon, pSb, pfLevel);
    }
    // A line without a colon matters only if it starts with "this": the first number after that
    // word is the role.
    if (strncmp(szLine, "this", 4) == 0) {
        char *szVal = szLine + 4;
        if (OLIBCStrTrimSpace(szVal, nullptr) < 0) {
            ORVA_LOG("Failed to trim val: '%s'.", szVal);
            return -1;
        }
        pSb->role = ParseInt(szVal);
    }
    return 0;
}

}  // namespace

// Fills only the fields that the report names, apart from the level, which has a default. *pSb is
// not cleared first, so other fields keep what the caller left there, and after -1 it may be
// partly filled.
int ORVARaidISuperblockParse(const char *szOut, size_t cbOut, ORVARAIDSB *pSb)
{
    int cLines = 0;
    bool fLevel = false;
    char szLine[kLineMax + 1];
    size_t off = 0;
    while (off < cbOut) {
        const char *pStart = szOut + off;
        const char *pEnd = static_cast<const char *>(memchr(pStart, '\n', cbOut - off));
        size_t cbLine = pEnd != nullptr ? static_cast<size_t>(pEnd - pStart) + 1 : cbOut - off;
        // A longer line is taken in pieces, each parsed as a line of its own: 1500 bytes become
        // 1023 and 477. The limit leaves room for the terminating zero.
        if (cbLine > kLineMax) {
            cbLine = kLineMax;
        }
        memcpy(szLine, pStart, cbLine);
        szLine[cbLine] = '\0';
        off += cbLine;
        cLines++;
        // The last line of a report may lack its line feed, hence the test.
        if (cbLine > 0 && szLine[cbLine - 1] == '\n') {
            szLine[cbLine - 1] = '\0';
        }
        if (ParseLine(szLine, pSb, &fLevel) != 0) {
            return -1;
        }
    }
    if (cLines == 0) {
        return 0;
    }
    // A report without level names none: that counts as RAID 5.
    if (!fLevel) {
        pSb->level = ORVARaidILevelFromName(nullptr);
    }
    return 1;
}

extern "C" int ORVARaidSuperblockGet(const char *szDev, ORVARAIDSB *pSb)
{
    if (szDev == nullptr || pSb == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    char *szOut = nullptr;
    size_t cbOut = 0;
    char *const rgszArgv[] = {const_cast<char *>(kRaidMdadm), const_cast<char *>("-E"), const_cast<char *>(szDev),
                              nullptr};
    // The tool's exit status tells nothing here: no superblock is "nothing
    // printed".
    if (ORVARaidIExecOut(kRaidMdadm, rgszArgv, &szOut, &cbOut) < 0) {
        ORVA_LOG("Failed to popen cmd = '%s -E %s', errno=%m.", kRaidMdadm, szDev);
        return -1;
    }
    // Set up only after the run, because the lambda copies the pointer and would otherwise hold
    // null.
    orva::ScopeExit freeOut([szOut] { free(szOut); });
    return ORVARaidISuperblockParse(szOut, cbOut, pSb);
}

/*
 * Reads one section of the schedule file into the caller's array. It scans to the section's
 * header, then unpacks the numeric lines until the next header, the end of the file or cMax
 * entries. The result is the number stored, or -1 when the file or section is missing.
 */
#include <stdio.h>
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/power.h"
#include "power_internal.h"

extern "C" int ORVAPowerScheduleGet(int iSection, int cMax, POWER_SCHED_ENTRY *rgEntries)
{
    if ((iSection != ORVA_POWER_SCHED_ON && iSection != ORVA_POWER_SCHED_OFF) || (rgEntries == nullptr && cMax > 0)) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    const char *szSection = iSection == ORVA_POWER_SCHED_ON ? POWER_SECTION_ON : POWER_SECTION_OFF;
    FILE *fp = fopen(POWER_SCHED_FILE, "re");
    if (fp == nullptr) {
        return -1;
    }
    char *szLine = nullptr;
    size_t cbLine = 0;
    // The capture is by reference because getline may move szLine while reading.
    orva::ScopeExit cleanup([&] {
        free(szLine);
        fclose(fp);
    });
    ssize_t cb;
    while ((cb = getline(&szLine, &cbLine, fp)) > 0 && OLIBCFileMatchSection(szLine, cb, szSection) != 1) {
    }
    // The loop stops with cb positive only on the wanted header.
    if (cb <= 0) {
        return -1;
    }
    int cEntries = 0;
    // The limit is tested before reading, so entries beyond cMax are left out without an error.
    while (cEntries < cMax && getline(&szLine, &cbLine, fp) > 0) {
        if (szLine[0] == '[') {
            break;  // the next section
        }
        if (szLine[0] < '0' || szLine[0] > '9') {
            continue;
        }
        // As atoi reads it, without its undefined overflow.
        uint32_t packed = static_cast<uint32_t>(static_cast<int>(strtol(szLine, nullptr, 10)));
        POWER_SCHED_ENTRY &entry = rgEntries[cEntries++];
        // Each field takes one byte from the top down: 25102366 is 0x017F081E, meaning enabled 1,
        // days 0x7F, hour 8, minute 30.
        entry.enabled = static_cast<uint8_t>(packed >> 24);
        entry.days = static_cast<uint8_t>(packed >> 16);
        entry.hour = static_cast<uint8_t>(packed >> 8);
        entry.minute = static_cast<uint8_t>(packed);
    }
    return cEntries;
}

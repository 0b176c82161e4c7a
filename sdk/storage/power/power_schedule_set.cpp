/*
 * Replaces one section of the schedule file and keeps the other. Both share one file, so the other
 * section is first read back through ORVAPowerScheduleGet and then both are written, power-on
 * first. The result counts the entries of both sections.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/power.h"
#include "power_internal.h"

namespace {

// Packs an entry in the form ORVAPowerScheduleGet unpacks: 1, 0x7F, 8 and 30 give 25102366. The
// masks keep a field from spilling into its neighbour, so hour 33 is stored as 1.
int Packed(const POWER_SCHED_ENTRY &entry)
{
    return (entry.enabled & 0x1) << 24 | (entry.days & 0x7f) << 16 | (entry.hour & 0x1f) << 8 | (entry.minute & 0x3f);
}

bool WriteSection(FILE *fp, const char *szSection, int cEntries, const POWER_SCHED_ENTRY *rgEntries)
{
    if (fprintf(fp, "[%s]\n", szSection) < 0) {
        return false;
    }
    for (int i = 0; i < cEntries; i++) {
        if (fprintf(fp, "%d\n", Packed(rgEntries[i])) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The new schedule replaces the file whole (temporary file beside it,
// synced, renamed over it), so a failure leaves the old schedule.
extern "C" int ORVAPowerScheduleSet(int iSection, int cEntries, const POWER_SCHED_ENTRY *rgEntries)
{
    if (cEntries < 0 || (rgEntries == nullptr && cEntries > 0)) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    bool fOn = iSection == ORVA_POWER_SCHED_ON;
    POWER_SCHED_ENTRY rgOther[ORVA_POWER_SCHED_KEEP_MAX];
    int cOther = ORVAPowerScheduleGet(fOn ? ORVA_POWER_SCHED_OFF : ORVA_POWER_SCHED_ON, ORVA_POWER_SCHED_KEEP_MAX, rgOther);
    // A missing file or section also reads as negative; treating it as empty lets the first
    // schedule be written.
    if (cOther < 0) {
        cOther = 0;
    }
    const POWER_SCHED_ENTRY *rgOn = fOn ? rgEntries : rgOther;
    const POWER_SCHED_ENTRY *rgOff = fOn ? rgOther : rgEntries;
    int cOn = fOn ? cEntries : cOther;
    int cOff = fOn ? cOther : cEntries;

    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, POWER_SCHED_FILE, nullptr) != 0) {
        return -1;
    }
    if (!WriteSection(rw.fpOut, POWER_SECTION_ON, cOn, rgOn) || !WriteSection(rw.fpOut, POWER_SECTION_OFF, cOff, rgOff)) {
        // The rewrite has begun, so it must be abandoned explicitly before leaving.
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    return cOn + cOff;
}

/*
 * Packs an event into one allocated block: a header of big-endian fields, then the program name,
 * the user and the four arguments back to back. The strings carry no terminators, so a reader
 * depends on the lengths in the header to separate them. On success the caller owns the block and
 * releases it with free; on failure the result is 0 and a non-null ppRecord receives null.
 */
#include <endian.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "log_internal.h"

using namespace orva::log;

namespace {
void PutU16(unsigned char *p, size_t val)
{
    uint16_t be = htobe16(static_cast<uint16_t>(val));
    // Copied bytewise, so p needs no alignment.
    memcpy(p, &be, sizeof(be));
}
void PutU32(unsigned char *p, uint32_t val)
{
    uint32_t be = htobe32(val);
    memcpy(p, &be, sizeof(be));
}
}  // namespace

extern "C" size_t ORVALogRecordBuildNamed(unsigned char **ppRecord, const char *szUser, int level, uint32_t eventId,
                                          const char *szArg1, const char *szArg2, const char *szArg3,
                                          const char *szArg4)
{
    if (ppRecord == nullptr) {
        return 0;
    }
    *ppRecord = nullptr;
    const char *apsz[6] = {program_invocation_short_name, szUser, szArg1, szArg2, szArg3, szArg4};
    size_t acb[6];
    // Summed wide: a total past the 16-bit length field is refused, not
    // wrapped into a block too small for the strings.
    size_t cbTotal = ORVA_LOG_RECORD_HEADER;
    for (int i = 0; i < 6; i++) {
        if (apsz[i] == nullptr) {
            apsz[i] = "";
        }
        acb[i] = strlen(apsz[i]);
        cbTotal += acb[i];
    }
    // Passing this test also means each single string length fits its 16-bit field.
    if (cbTotal > ORVA_LOG_RECORD_MAX) {
        return 0;
    }
    unsigned char *p = static_cast<unsigned char *>(calloc(cbTotal, 1));
    if (p == nullptr) {
        return 0;
    }
    PutU16(p, cbTotal);
    PutU16(p + 2, static_cast<size_t>(level) & 0xFFFF);
    PutU32(p + 4, static_cast<uint32_t>(time(nullptr)));
    PutU16(p + 8, acb[0]);
    PutU16(p + 10, acb[1]);
    PutU32(p + 12, eventId);
    for (int i = 2; i < 6; i++) {
        // The argument lengths go to offsets 16, 18, 20 and 22, apart from those of program and
        // user at 8 and 10; the event id lies between.
        PutU16(p + 16 + 2 * (i - 2), acb[i]);
    }
    size_t off = ORVA_LOG_RECORD_HEADER;
    for (int i = 0; i < 6; i++) {
        memcpy(p + off, apsz[i], acb[i]);
        off += acb[i];
    }
    *ppRecord = p;
    return cbTotal;
}

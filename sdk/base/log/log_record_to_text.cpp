/*
 * Turns one stored record into a tab-separated export line. The fixed fields are decoded first,
 * then the six strings are cut out by their lengths, and the event's text is fetched with the
 * arguments filled in. A record whose lengths do not fit, or whose event has no text, yields no
 * line. The exporter can pass level names loaded beforehand; the extern "C" entry has them looked
 * up for each record.
 */
#include <endian.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "log_internal.h"

namespace orva::log {

namespace {
uint16_t U16(const unsigned char *p)
{
    uint16_t be;
    // Copied out because a field inside a record need not be aligned for its type.
    memcpy(&be, p, sizeof(be));
    return be16toh(be);
}
uint32_t U32(const unsigned char *p)
{
    uint32_t be;
    memcpy(&be, p, sizeof(be));
    return be32toh(be);
}
}  // namespace

void RecordToText(FILE *fpOut, const unsigned char *pRecord, const char *szLang, int cbRecord,
                  const OLIBSZHASH *pshLevels, bool fLevelsLoaded)
{
    if (fpOut == nullptr || pRecord == nullptr || szLang == nullptr) {
        return;
    }
    // Offsets below are those of the record less the 2 bytes of its length.
    constexpr size_t kcbFields = ORVA_LOG_RECORD_HEADER - 2;
    // cbRecord still counts the 2 length bytes that pRecord skips. This minimum keeps the field
    // reads inside the record and cbAvail - off from wrapping below zero.
    if (cbRecord < ORVA_LOG_RECORD_HEADER) {
        return;
    }
    size_t cbAvail = static_cast<size_t>(cbRecord) - 2;
    uint16_t level = U16(pRecord);
    uint32_t tEvent = U32(pRecord + 2);
    size_t acb[6] = {U16(pRecord + 6), U16(pRecord + 8), U16(pRecord + 14), U16(pRecord + 16), U16(pRecord + 18),
                     U16(pRecord + 20)};
    uint32_t eventId = U32(pRecord + 10);
    std::string asz[6];
    size_t off = kcbFields;
    for (int i = 0; i < 6; i++) {
        // off never exceeds cbAvail, so the unsigned difference is the room left. With 5 bytes
        // left, a length of 6 drops the whole record.
        if (acb[i] > cbAvail - off) {
            return;
        }
        asz[i].assign(reinterpret_cast<const char *>(pRecord) + off, acb[i]);
        off += acb[i];
    }
    // Texts end at their first NUL, as the stored strings are read as texts.
    for (std::string &s : asz) {
        s.resize(strlen(s.c_str()));
    }
    const std::string &szProgram = asz[0];
    const std::string &szUser = asz[1];

    char szKey[9];
    TextKey(eventId, szKey);
    char *szText = ORVALogEventText(eventId, szLang, asz[2].c_str(), asz[3].c_str(), asz[4].c_str(), asz[5].c_str());
    if (szText == nullptr || szText[0] == '\0') {
        syslog(LOG_ERR,
               "Can not get the log szEvent id = %s, szLang = %s, szArg1 = [%s], szArg2 = [%s], szArg3 = [%s], "
               "szArg4 = [%s], szSource = %s",
               szKey, szLang, asz[2].c_str(), asz[3].c_str(), asz[4].c_str(), asz[5].c_str(), szProgram.c_str());
        free(szText);
        return;
    }
    char szLevel[kcbLevelName];
    // The flag, not the pointer, decides: a null table with the flag set gives "Unknown" instead
    // of another load for each record.
    if (fLevelsLoaded) {
        // Only the low byte selects the name, while the line prints all 16 bits: 0x0102 appears as
        // 258 with the name of level 2.
        LevelNameFrom(pshLevels, level & 0xFF, szLevel);
    } else {
        // Copied at once, as the returned name lives in a static buffer.
        snprintf(szLevel, sizeof(szLevel), "%s", ORVALogLevelName(level & 0xFF, szLang));
    }
    fprintf(fpOut, "%d\t%s\t%s\t%s\t%s\t%s\n", level, szLevel, ORVALogTimeText(static_cast<time_t>(tEvent)),
            szProgram.c_str(), szUser.c_str(), szText);
    free(szText);
}

}  // namespace orva::log

extern "C" void ORVALogRecordToText(FILE *fpOut, const unsigned char *pRecord, const char *szLang, int cbRecord)
{
    orva::log::RecordToText(fpOut, pRecord, szLang, cbRecord, nullptr, false);
}

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "log_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

using namespace orva::log;

namespace {

// Whether a lookup of some event id in szSection can ask for szKey.
bool KeyOfSection(const char *szKey, const char *szSection)
{
    char *pEnd = nullptr;
    const unsigned long id = strtoul(szKey, &pEnd, 16);
    if (pEnd == szKey || *pEnd != '\0' || id > UINT32_MAX) {
        return false;
    }
    char szOwnKey[9];
    char szOwnSection[9];
    TextKey(static_cast<uint32_t>(id), szOwnKey);
    SectionKey(static_cast<uint32_t>(id), szOwnSection);
    return strcmp(szOwnKey, szKey) == 0 && strcmp(szOwnSection, szSection) == 0;
}

// Merges the section's own event keys into the cache; false when the section
// gave nothing. A key standing under another id's section (a lost section
// line) is left out: cached, it would answer its id once this section had
// been loaded and not before, so one log would read differently each time.
bool LoadSection(const char *szPath, const char *szSection)
{
    OLIBSZHASH *pshSection = szPath[0] != '\0' ? OLIBCSzHashAlloc(2048) : nullptr;
    orva::ScopeExit freeSection([&] { OLIBCSzHashFree(pshSection); });
    if (pshSection == nullptr || OLIBCFileGetSection(szPath, szSection, &pshSection) <= 0) {
        syslog(LOG_ERR, "section %s not found in %s", szSection, szPath);
        return false;
    }
    for (int32_t i = 0; i < pshSection->nBuckets; i++) {
        const OLIBSZHASHSLOT &slot = pshSection->slot[i];
        if (slot.szKey != nullptr && KeyOfSection(slot.szKey, szSection) &&
            OLIBCSzHashSetValue(&g_pshText, slot.szKey, slot.szValue) < 0) {
            syslog(LOG_ERR, "malloc event hash failed");
            return false;
        }
    }
    return true;
}

// One pass over the sentence: each placeholder's first occurrence takes its
// argument, and nothing an argument brings in is looked at again.
char *Fill(const char *szSentence, const char *const apszArg[4])
{
    size_t cbArgs = 0;
    size_t acbArg[4];
    for (int i = 0; i < 4; i++) {
        acbArg[i] = strlen(apszArg[i]);
        cbArgs += acbArg[i];
    }
    size_t cbSentence = strlen(szSentence);
    char *szOut = static_cast<char *>(calloc(cbSentence + cbArgs + 1, 1));
    if (szOut == nullptr) {
        return nullptr;
    }
    bool afDone[4] = {false, false, false, false};
    char *pOut = szOut;
    for (const char *p = szSentence; *p != '\0';) {
        int i = p[0] == '@' && p[1] >= '1' && p[1] <= '4' ? p[1] - '1' : -1;
        if (i >= 0 && !afDone[i] && acbArg[i] > 0) {
            afDone[i] = true;
            memcpy(pOut, apszArg[i], acbArg[i]);
            pOut += acbArg[i];
            p += 2;
            continue;
        }
        if (i >= 0) {
            // An empty argument leaves its placeholder; either way only the
            // first occurrence counts.
            afDone[i] = true;
        }
        *pOut++ = *p++;
    }
    return szOut;
}

}  // namespace

extern "C" char *ORVALogEventText(uint32_t eventId, const char *szLang, const char *szArg1, const char *szArg2,
                                  const char *szArg3, const char *szArg4)
{
    if (szLang == nullptr || szArg1 == nullptr || szArg2 == nullptr || szArg3 == nullptr || szArg4 == nullptr) {
        return nullptr;
    }
    char szKey[9];
    char szSection[9];
    char szPath[kcbTextPath];
    TextKey(eventId, szKey);
    SectionKey(eventId, szSection);
    if (!EventsPath(szLang, szPath)) {
        // A code that cannot name a texts folder has no events file; the
        // path is only shown, never opened.
        snprintf(szPath, sizeof(szPath), "%s%s/events", ORVA_LOG_TEXTS_DIR, szLang);
        syslog(LOG_ERR, "section %s not found in %s", szSection, szPath);
        return nullptr;
    }

    const char *szValue;
    if (g_pshText == nullptr) {
        g_pshText = OLIBCSzHashAlloc(2048);
        if (g_pshText == nullptr) {
            syslog(LOG_ERR, "malloc event hash failed");
            return nullptr;
        }
        if (!LoadSection(szPath, szSection)) {
            return nullptr;
        }
        szValue = OLIBCSzHashGetValue(g_pshText, szKey);
    } else {
        szValue = OLIBCSzHashGetValue(g_pshText, szKey);
        if (szValue == nullptr) {
            if (!LoadSection(szPath, szSection)) {
                return nullptr;
            }
            szValue = OLIBCSzHashGetValue(g_pshText, szKey);
        }
    }
    if (szValue == nullptr) {
        // Remembered, so that the next record of this event costs no read.
        OLIBCSzHashSetValue(&g_pshText, szKey, "");
        syslog(LOG_ERR, "event %s not found in %s", szKey, szSection);
        return nullptr;
    }
    if (szValue[0] == '\0') {
        return nullptr;
    }
    const char *const apszArg[4] = {szArg1, szArg2, szArg3, szArg4};
    return Fill(szValue, apszArg);
}

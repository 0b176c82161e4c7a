/*
 * Looks up a level's name by loading the level section of the language's events file for this one
 * call. An invalid language or a failed allocation leaves the table null, which LevelNameFrom
 * answers with "Unknown".
 */
#include "log_internal.h"
#include "orva/file.h"

using namespace orva::log;

extern "C" const char *ORVALogLevelName(int level, const char *szLang)
{
    // Shared by all calls: the next one overwrites the name returned before, so callers must copy
    // it to keep it.
    static char s_szName[kcbLevelName];
    char szPath[kcbTextPath];
    OLIBSZHASH *pshLevels = nullptr;
    if (EventsPath(szLang, szPath)) {
        pshLevels = OLIBCSzHashAlloc(512);
        if (pshLevels != nullptr) {
            OLIBCFileGetSection(szPath, kszLevelSection, &pshLevels);
        }
    }
    LevelNameFrom(pshLevels, level, s_szName);
    OLIBCSzHashFree(pshLevels);
    return s_szName;
}

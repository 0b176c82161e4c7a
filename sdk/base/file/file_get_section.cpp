/*
 * Reads the pairs of one section of a settings file into the caller's hash. Lines are discarded
 * until one matches as the section's header, and those after it are split as pairs; the walk ends
 * with that section, so a later one of the same name is not read.
 */
#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileGetSection(const char *szFile, const char *szSection, OLIBSZHASH **ppshHash)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szSection != nullptr && ppshHash != nullptr && *ppshHash != nullptr,
                         -1);
    OLIBSZLIST *pslPair = OLIBCSzListAlloc(512);
    if (pslPair == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freePair([&] { OLIBCSzListFree(pslPair); });
    Text text;
    if (uint32_t code = ReadFile(szFile, &text)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    std::string_view all = text.View();
    Lines lines(all);
    std::string_view line;
    bool fIn = false;
    // Next gives no empty view, as a line holds at least its line feed or a last byte, so line[0]
    // below is in range.
    while (lines.Next(&line)) {
        if (!fIn) {
            // The header is used up here; taken further, its own '[' would end the section at
            // once.
            fIn = OLIBCFileMatchSection(line.data(), line.size(), szSection) == 1;
            continue;
        }
        // Here a section ends at any line that starts with '['; comment
        // lines are read as pairs like any other.
        if (line[0] == '[') {
            break;
        }
        char *pLine = text.pData + (line.data() - all.data());
        if (SetPairOfLine(pLine, line.size(), &pslPair, ppshHash) < 0) {
            return -1;
        }
    }
    // A section that is not found is no error: the hash is returned as it came, with its count.
    return (*ppshHash)->nUsed;
}

/*
 * Reads the key=value lines of a settings file into the caller's hash, passing over comment lines
 * and those that do not split.
 */
#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileGetPair(const char *szFile, OLIBSZHASH **ppshHash)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && ppshHash != nullptr && *ppshHash != nullptr, -1);
    Text text;
    if (uint32_t code = ReadFile(szFile, &text)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    OLIBSZLIST *pslPair = OLIBCSzListAlloc(512);
    if (pslPair == nullptr) {
        return -1;
    }
    orva::ScopeExit freePair([&] { OLIBCSzListFree(pslPair); });
    std::string_view all = text.View();
    Lines lines(all);
    std::string_view line;
    while (lines.Next(&line)) {
        if (IsComment(line)) {
            continue;
        }
        // SetPairOfLine cuts the line in place, so it needs a writable pointer: the view's offset
        // applied to the text's own block.
        char *pLine = text.pData + (line.data() - all.data());
        // A line that is no pair gives 0 and the walk goes on; pairs set before a failure stay in
        // the hash.
        if (SetPairOfLine(pLine, line.size(), &pslPair, ppshHash) < 0) {
            return -1;
        }
    }
    return (*ppshHash)->nUsed;
}

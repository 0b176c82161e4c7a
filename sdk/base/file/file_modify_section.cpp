#include <errno.h>
#include <stdio.h>

#include <optional>
#include <string>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

namespace {

// The lines that follow a header up to the next one: the section's comment
// lines in the first column among them are copied after its keys, and so
// are the lines after blanks of a commented pair the caller keeps; the last
// line of such a pair gives way to the caller's line (CommentPairs).
std::string_view Body(Lines rest)
{
    std::string_view line;
    const char *pBegin = nullptr;
    const char *pEnd = nullptr;
    while (rest.Next(&line) && !OLIBCFileIsSectionLine(line.data(), line.size())) {
        pBegin = pBegin != nullptr ? pBegin : line.data();
        pEnd = line.data() + line.size();
    }
    return pBegin != nullptr ? std::string_view(pBegin, static_cast<size_t>(pEnd - pBegin)) : std::string_view();
}

}  // namespace

extern "C" int OLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewSection,
                                      const OLIBSZHASH *pshHash, int mode, const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szSection != nullptr, -1);
    const bool fWrite = (mode & OLIB_FILE_SECTION_WRITE) != 0;
    // A line break in the new name or a value would write lines of its own,
    // a key that does not read back a line that is not its own; a bad format
    // would fail half-way. A key shaped as a comment reads back (the section
    // reader takes comment lines for pairs).
    ORVA_CHECK_ARG_QUIET(!fWrite || ((szNewSection == nullptr || !BreaksLine(szNewSection)) &&
                                     HashWritable(pshHash, true) && OLIBCFileCheckFormat(szFormat)),
                         -1);
    if (szFormat == nullptr) {
        szFormat = OLIB_FILE_LINE_FORMAT;
    }
    FILE *fpIn = nullptr;
    int err = 0;
    if (uint32_t code = OpenToRewrite(szFile, &fpIn, &err, true)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, fpIn) != 0) {
        return -1;
    }
    orva::ScopeExit abort([&] { OLIBCFileRewriteAbort(&rw); });
    Text text;
    if (uint32_t code = ReadAll(fileno(rw.fpIn), &text)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    bool fFound = false;
    bool fInSection = false;
    std::optional<CommentPairs> pairs;
    Lines lines(text.View());
    std::string_view line;
    while (lines.Next(&line)) {
        // The section ends where the reader's does, at any line that starts
        // with '[': a line such as "[b] # homes" is no header, but what
        // follows it is no line of this section either.
        if (line[0] == '[') {
            fInSection = OLIBCFileMatchSection(line.data(), line.size(), szSection) == 1;
            if (fInSection) {
                fFound = true;
                pairs.emplace(Body(lines));
                if (fWrite && Hash2File(rw.fpOut, szNewSection != nullptr ? szNewSection : szSection, pshHash, szFormat,
                                        &*pairs) != 0) {
                    return -1;
                }
                continue;
            }
        } else if (fInSection && fWrite) {
            if (const char *szValue = pairs->Replaces(line, pshHash)) {
                // The reader takes the key's value from this line.
                if (fprintf(rw.fpOut, szFormat, std::string(PairKey(line)).c_str(), szValue) < 0) {
                    OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
                    return -1;
                }
                continue;
            }
            if (!IsComment(line) && !pairs->Copies(line, pshHash)) {
                continue;
            }
        } else if (fInSection && !IsComment(line)) {
            continue;
        }
        if (!Put(rw.fpOut, line)) {
            OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
            return -1;
        }
    }
    abort.Release();
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    if (!fFound) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return 0;
    }
    return 1;
}

/*
 * Replaces a text wherever it stands within a line, through a Splice whose Finish gets the count
 * and gives the result.
 */
#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileReplaceSubStr(const char *szFile, const char *szOld, const char *szNew)
{
    // An empty old text is refused: it would match at once and move the search on by nothing,
    // without end.
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szOld != nullptr && szNew != nullptr && szOld[0] != '\0', -1);
    Splice edit;
    if (!edit.Begin(szFile, ORVA_ERR_OPEN, false)) {
        return -1;
    }
    const std::string_view oldText(szOld);
    const std::string_view newText(szNew);
    std::string_view all = edit.View();
    int nReplaced = 0;
    bool fOk = true;
    Lines lines(all);
    std::string_view line;
    while (fOk && lines.Next(&line)) {
        // Left to right without overlap, within the line only.
        size_t offLine = static_cast<size_t>(line.data() - all.data());
        // The search goes on behind the match in the old content: "aa" in "aaa" matches at 0, then
        // from 2 no more.
        for (size_t pos = line.find(oldText); fOk && pos != std::string_view::npos;
             pos = line.find(oldText, pos + oldText.size())) {
            fOk = edit.Replace(offLine + pos, oldText.size(), newText);
            nReplaced++;
        }
    }
    return edit.Finish(nReplaced);
}

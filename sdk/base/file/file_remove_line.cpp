/*
 * Deletes the lines whose text equals the given one in full, cutting them out through a Splice
 * whose Finish gets the count and gives the result.
 */
#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileRemoveLine(const char *szFile, const char *szText)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szText != nullptr, -1);
    // A file that cannot be opened is -1 with the record as it was.
    Splice edit;
    if (!edit.Begin(szFile, 0, true)) {
        return -1;
    }
    const std::string_view target(szText);
    std::string_view all = edit.View();
    int nRemoved = 0;
    bool fOk = true;
    Lines lines(all);
    std::string_view line;
    while (fOk && lines.Next(&line)) {
        if (StripLf(line) == target) {
            // The cut takes the line as listed, not the stripped text compared, at its distance
            // from the start of the view.
            fOk = edit.Replace(static_cast<size_t>(line.data() - all.data()), line.size(), {});
            nRemoved++;
        }
    }
    return edit.Finish(nRemoved);
}

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileRemoveKey(const char *szFile, const char *szKey)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szKey != nullptr, -1);
    // No line has such a key; refused as by the writers.
    ORVA_CHECK_ARG_QUIET(KeyReadsBack(szKey, false), -1);
    // A file that cannot be opened is -1 with the record as it was.
    Splice edit;
    if (!edit.Begin(szFile, 0, true)) {
        return -1;
    }
    const std::string_view key(szKey);
    std::string_view all = edit.View();
    int nRemoved = 0;
    bool fOk = true;
    KeyLines lines(all, key);
    std::string_view line;
    KeyLine kl;
    while (fOk && lines.Next(&line)) {
        if (ParseKeyLine(line, &kl) && kl.key == key) {
            fOk = edit.Replace(static_cast<size_t>(line.data() - all.data()), line.size(), {});
            nRemoved++;
        }
    }
    return edit.Finish(nRemoved);
}

/*
 * Pushes the names of a settings file's section headers onto the caller's list, in file order, and
 * returns the list's item count.
 */
#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileEnumSection(const char *szFile, OLIBSZLIST **ppslList)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && ppslList != nullptr && *ppslList != nullptr, -1);
    Text text;
    if (uint32_t code = ReadFile(szFile, &text)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    Scratch scratch;
    Lines lines(text.View());
    std::string_view line;
    while (lines.Next(&line)) {
        // Over-long header lines are passed over.
        if (!OLIBCFileIsSectionLine(line.data(), line.size()) || line.size() >= 1024) {
            continue;
        }
        // The name is a view into the file's text with no NUL of its own, and the push takes a C
        // string.
        const char *szName = scratch.Copy(SectionName(line));
        if (szName == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        // Names pushed before a failure stay in the caller's list.
        if (OLIBCSzListPush(ppslList, szName) < 0) {
            return -1;
        }
    }
    return (*ppslList)->nItem;
}

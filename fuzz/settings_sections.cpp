// Sectioned settings files: enumeration, a section's pairs, one value, a
// section written back as read.
// Input: a section name, a line feed, a key, a line feed, a byte choosing
// the buffer size and the line format, then the file's content.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/list.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string section = in.Text();
    std::string key = in.Text();
    uint8_t sel = in.Byte();
    std::string content = in.Rest();
    const std::string file = orvafuzz::ScratchDir() + "/sections.conf";
    orvafuzz::WriteWhole(file, content.data(), content.size());

    OLIBSZLIST *pslSections = OLIBCSzListAlloc(512);
    int n = OLIBCFileEnumSection(file.c_str(), &pslSections);
    if (n >= 0 && pslSections->nItem > 0) {
        // Every name enumerated is a section that can be read back.
        const char *szFirst = pslSections->item[sel % pslSections->nItem];
        OLIBSZHASH *pshSection = OLIBCSzHashAlloc(512);
        if (OLIBCFileGetSection(file.c_str(), szFirst, &pshSection) < 0) {
            abort();
        }
        OLIBCSzHashFree(pshSection);
    }
    OLIBCSzListFree(pslSections);

    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(512);
    OLIBCFileGetSection(file.c_str(), section.c_str(), &pshHash);
    OLIBCSzHashFree(pshHash);

    int cbValue = 1 + (sel & 0x7F);
    std::vector<char> value(static_cast<size_t>(cbValue) + 1, '\x7F');
    if (OLIBCFileGetSectionValue(file.c_str(), section.c_str(), key.c_str(), value.data(), cbValue) == 0 &&
        strnlen(value.data(), static_cast<size_t>(cbValue)) >= static_cast<size_t>(cbValue)) {
        abort();
    }
    if (value[static_cast<size_t>(cbValue)] != '\x7F') {
        abort();
    }
    OLIBCFileIsSectionLine(content.c_str(), strlen(content.c_str()));
    OLIBCFileMatchSection(content.c_str(), strlen(content.c_str()), section.c_str());

    // The section read and written back, in one of the callers' formats,
    // four times: from the second time on (once the lines the reader passed
    // over are gone) a rewrite keeps every line, only the written keys may
    // change places; a comment line the reader took for a pair is never
    // lost nor added again.
    static const char *const kFormats[] = {"%s=%s\n", "\t%s=%s\n", "%s=\"%s\"\n"};
    const char *szFormat = kFormats[(sel >> 5) % 3];
    std::vector<std::string> lines[4];
    bool fWritten = true;
    for (int i = 0; i < 4 && fWritten; i++) {
        OLIBSZHASH *pshRead = OLIBCSzHashAlloc(512);
        fWritten = OLIBCFileGetSection(file.c_str(), section.c_str(), &pshRead) > 0 &&
                   OLIBCFileSetSection(file.c_str(), section.c_str(), nullptr, pshRead, szFormat) == 1;
        OLIBCSzHashFree(pshRead);
        const std::string text = orvafuzz::ReadWhole(file);
        for (size_t pos = 0, end; pos < text.size(); pos = end + 1) {
            end = std::min(text.find('\n', pos), text.size());
            lines[i].push_back(text.substr(pos, end - pos));
        }
        std::sort(lines[i].begin(), lines[i].end());
    }
    if (fWritten && (lines[1] != lines[2] || lines[2] != lines[3])) {
        abort();
    }
    return 0;
}

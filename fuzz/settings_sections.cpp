// Sectioned settings files: enumeration, a section's pairs, one value, a
// section written back as read (every line outside it standing as it was).
// Input: a section name, a line feed, a key, a line feed, a byte choosing
// the buffer size and the line format, then the file's content.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/list.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs SortedPairs(const OLIBSZHASH *psh)
{
    Pairs pairs;
    for (int32_t i = 0; i < psh->nBuckets; i++) {
        if (psh->slot[i].szKey != nullptr) {
            pairs.emplace_back(psh->slot[i].szKey, psh->slot[i].szValue);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

std::vector<std::string> SortedLines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t pos = 0, end; pos < text.size(); pos = end + 1) {
        end = std::min(text.find('\n', pos), text.size());
        lines.push_back(text.substr(pos, end - pos));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Lines whose first character past blanks and tabs is '#' or ';'.
size_t CommentLines(const std::string &text)
{
    size_t n = 0;
    for (const std::string &line : SortedLines(text)) {
        const size_t i = line.find_first_not_of(" \t");
        n += i != std::string::npos && (line[i] == '#' || line[i] == ';');
    }
    return n;
}

// The text without the sections of the name: each matching header and the
// lines after it up to the next line that starts with '[' (where the
// reader's section ends). A rewrite of the section leaves this as it was.
std::string Outside(const std::string &text, const std::string &section)
{
    std::string out;
    bool fIn = false;
    for (size_t pos = 0, end; pos < text.size(); pos = end) {
        end = std::min(text.find('\n', pos), text.size() - 1) + 1;
        const std::string_view line(text.data() + pos, end - pos);
        if (line[0] == '[') {
            fIn = OLIBCFileMatchSection(line.data(), line.size(), section.c_str()) == 1;
            if (fIn) {
                continue;
            }
        }
        if (!fIn) {
            out += line;
        }
    }
    return out;
}

}  // namespace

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
    // until a rewrite changes nothing (every later one would do the same),
    // at most eight times. A value the format cannot hold (enclosing quotes,
    // blanks at its ends) reads back otherwise, a layer at a time: once the
    // values read stay, a rewrite keeps every line, only the written keys may
    // change places. From the second rewrite on (the lines the writer does
    // not copy are gone) the comment lines, which the reader may take for
    // pairs, are never lost nor added.
    static const char *const kFormats[] = {"%s=%s\n", "\t%s=%s\n", "%s=\"%s\"\n"};
    const char *szFormat = kFormats[(sel >> 5) % 3];
    std::vector<Pairs> read;
    std::vector<std::string> texts;
    bool fWritten = true;
    bool fFixed = false;
    for (int i = 0; i < 8 && fWritten && !fFixed; i++) {
        OLIBSZHASH *pshRead = OLIBCSzHashAlloc(512);
        fWritten = OLIBCFileGetSection(file.c_str(), section.c_str(), &pshRead) > 0 &&
                   OLIBCFileSetSection(file.c_str(), section.c_str(), nullptr, pshRead, szFormat) == 1;
        read.push_back(SortedPairs(pshRead));
        OLIBCSzHashFree(pshRead);
        texts.push_back(orvafuzz::ReadWhole(file));
        fFixed = i > 0 && texts[i] == texts[i - 1];
    }
    const std::string outside = Outside(content, section);
    for (const std::string &text : texts) {
        if (Outside(text, section) != outside) {
            abort();
        }
    }
    if (!fWritten) {
        return 0;
    }
    for (size_t i = 2; i < texts.size(); i++) {
        if (CommentLines(texts[i]) != CommentLines(texts[1])) {
            abort();
        }
    }
    const size_t nTexts = texts.size();
    if (fFixed || read[nTexts - 1] == read[nTexts - 2]) {
        size_t from = nTexts - 1;
        while (from > 0 && read[from - 1] == read[nTexts - 1]) {
            from--;
        }
        from = std::max<size_t>(from, 1);
        for (size_t i = from + 1; i < nTexts; i++) {
            if (SortedLines(texts[i]) != SortedLines(texts[from])) {
                abort();
            }
        }
    }
    return 0;
}

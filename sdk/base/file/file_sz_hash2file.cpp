/*
 * Writes a hash as section text, an optional header and a formatted line per pair, and settles
 * what becomes of comment lines that read as pairs. CommentPairs indexes such lines of a section
 * body by key, and its answers tell which lines to keep, which to give a new value and which keys
 * still need a line under the header. It holds views into the body, so the body must outlive it.
 */
#include <errno.h>
#include <stdio.h>

#include <algorithm>
#include <string>

#include "file_internal.h"
#include "orva/errcheck.h"

namespace orva::file {

CommentPairs::CommentPairs(std::string_view body)
{
    Lines lines(body);
    std::string_view line;
    m_pReaderEnd = body.data() + body.size();
    while (lines.Next(&line)) {
        if (line[0] == '[') {
            // A line opening with "[" ends the indexed part; KeptValue turns down lines from here
            // on.
            m_pReaderEnd = line.data();
            break;
        }
        const std::string_view key = PairKey(line);
        if (IsComment(key)) {
            m_lines.emplace_back(key, line);
        }
    }
    // Stable: of equal keys the last line stays last.
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
}

std::pair<CommentPairs::Iter, CommentPairs::Iter> CommentPairs::LinesOf(std::string_view key) const
{
    // The comparison looks at keys alone, so the empty second view plays no part.
    return std::equal_range(m_lines.begin(), m_lines.end(), std::pair<std::string_view, std::string_view>(key, {}),
                            [](const auto &a, const auto &b) { return a.first < b.first; });
}

std::string_view CommentPairs::Last(std::string_view key) const
{
    const auto [b, e] = LinesOf(key);
    // The stable sort makes this the key's last line in the body; an unknown key gives a view with
    // null data.
    return b != e ? (e - 1)->second : std::string_view();
}

bool CommentPairs::WritesUnderHeader(std::string_view key) const
{
    const auto [b, e] = LinesOf(key);
    return b == e;
}

const char *CommentPairs::KeptValue(std::string_view line, const OLIBSZHASH *pshHash) const
{
    const std::string_view key = PairKey(line);
    if (line.data() >= m_pReaderEnd || !IsComment(key)) {
        return nullptr;
    }
    // The view has no terminator of its own, so the lookup gets a copy.
    return OLIBCSzHashGetValue(pshHash, std::string(key).c_str());
}

// With "#a=1" and "#a=2" in the body and "#a" at "3" in the hash, the second line alone gets the
// new value; at "2" neither does. Lines are compared by address, so the line must be a view into
// the indexed body.
const char *CommentPairs::Replaces(std::string_view line, const OLIBSZHASH *pshHash) const
{
    const char *szValue = KeptValue(line, pshHash);
    if (szValue == nullptr || Last(PairKey(line)).data() != line.data() || PairValue(line) == szValue) {
        return nullptr;
    }
    return szValue;
}

bool CommentPairs::Copies(std::string_view line, const OLIBSZHASH *pshHash) const
{
    return KeptValue(line, pshHash) != nullptr;
}

int Hash2File(FILE *fpOut, const char *szSection, const OLIBSZHASH *pshHash, const char *szFormat,
              const CommentPairs *pPairs)
{
    if (szFormat == nullptr) {
        szFormat = OLIB_FILE_LINE_FORMAT;
    }
    // A key that does not read back would write a line that is not its own.
    // One shaped as a comment is a comment line the section reader took for
    // a pair: it reads back as itself from a line of the format too.
    if (!OLIBCFileCheckFormat(szFormat) || !HashWritable(pshHash, true, false)) {
        // Checked ahead of the first write, so a bad format or key leaves the output untouched.
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (szSection != nullptr && fprintf(fpOut, "[%s]\n", szSection) < 0) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        return -1;
    }
    for (int32_t i = 0; pshHash != nullptr && i < pshHash->nBuckets; i++) {
        const OLIBSZHASHSLOT &slot = pshHash->slot[i];
        if (slot.szKey == nullptr) {
            continue;
        }
        if (pPairs != nullptr && IsComment(slot.szKey) && !pPairs->WritesUnderHeader(slot.szKey)) {
            // The key already has a line in the body; writing it here too would double it.
            continue;
        }
        if (fprintf(fpOut, szFormat, slot.szKey, slot.szValue) < 0) {
            OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
            return -1;
        }
    }
    return 0;
}

}  // namespace orva::file

extern "C" int OLIBCSzHash2File(FILE *fpOut, const char *szSection, const OLIBSZHASH *pshHash, const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(fpOut != nullptr, -1);
    // Without CommentPairs, keys shaped as comments are written like the others.
    return orva::file::Hash2File(fpOut, szSection, pshHash, szFormat, nullptr);
}

// Private helpers of the file module: whole-file text, line walking and the
// settings-line rules, on views so the hot readers copy nothing per line.
#ifndef ORVA_FILE_INTERNAL_H
#define ORVA_FILE_INTERNAL_H

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>
#include <utility>
#include <vector>

#include "orva/error.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/list.h"

namespace orva::file {

// What the safe rewrite puts between the target's path and mkstemp's six
// characters: a name no user or system file has, that a sweep matches
// safely, and that ends in random letters and digits, so no suffix pattern
// of a settings folder ("*.conf", "*.sh") takes it for a file of its own.
constexpr char kszRewriteInfix[] = ".orva-rewrite-";
constexpr size_t kcchRewriteRandom = 6;

// A whole file read into one heap block, NUL-terminated after its bytes.
struct Text {
    char *pData = nullptr;
    size_t cb = 0;
    Text() = default;
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    ~Text() { free(pData); }
    std::string_view View() const { return {pData, cb}; }
};

// Reads the descriptor from its current offset to its end. 0, or the code
// to record: 0x2700 status, 0x0900 a directory, 0x0A00 a read error (callers
// whose documents say otherwise record their own) or more than cbMax bytes
// (errno EFBIG), 0x0200 memory.
uint32_t ReadAll(int fd, Text *pText, size_t cbMax = SIZE_MAX);

// Opens szFile for reading and reads it whole: 0, or the code to record
// (0x0900 when it cannot be opened or is not a regular file once links are
// followed, so a FIFO no one writes is never waited on; then as ReadAll).
// *pErrno gets the open's errno when that failed (EINVAL: not a regular
// file).
uint32_t ReadFile(const char *szFile, Text *pText, int *pErrno = nullptr);

// A growing heap buffer for NUL-terminated copies of views.
class Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch() { free(m_p); }
    // The text of s with a terminator, or null when memory runs out.
    char *Copy(std::string_view s, size_t off = 0)
    {
        if (!Reserve(off + s.size() + 1)) {
            return nullptr;
        }
        memcpy(m_p + off, s.data(), s.size());
        m_p[off + s.size()] = '\0';
        return m_p + off;
    }
    // Two texts one after the other: *pszA and *pszB; false without memory.
    bool Copy2(std::string_view a, std::string_view b, const char **pszA, const char **pszB)
    {
        if (!Reserve(a.size() + b.size() + 2) || Copy(a) == nullptr) {
            return false;
        }
        *pszB = Copy(b, a.size() + 1);
        *pszA = m_p;
        return true;
    }

private:
    bool Reserve(size_t cb)
    {
        if (cb <= m_cb) {
            return true;
        }
        size_t cbNew = cb < 256 ? 256 : cb * 2;
        char *p = static_cast<char *>(realloc(m_p, cbNew));
        if (p == nullptr) {
            return false;
        }
        m_p = p;
        m_cb = cbNew;
        return true;
    }
    char *m_p = nullptr;
    size_t m_cb = 0;
};

// The code to record for a failed write, flush, sync or close.
inline uint32_t WriteError(int err)
{
    return err == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE;
}

// Walks the lines of a text; each line keeps its line feed (the last one may
// lack it).
class Lines {
public:
    explicit Lines(std::string_view text) : m_p(text.data()), m_pEnd(text.data() + text.size()) {}
    bool Next(std::string_view *pLine)
    {
        if (m_p >= m_pEnd) {
            return false;
        }
        const char *pLf = static_cast<const char *>(memchr(m_p, '\n', static_cast<size_t>(m_pEnd - m_p)));
        const char *pNext = pLf != nullptr ? pLf + 1 : m_pEnd;
        *pLine = std::string_view(m_p, static_cast<size_t>(pNext - m_p));
        m_p = pNext;
        return true;
    }

private:
    const char *m_p;
    const char *m_pEnd;
};

inline bool IsTrimSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The settings trim: blanks, tabs, carriage returns and line feeds off both
// ends, then one pair of enclosing double quotes.
inline std::string_view TrimSpace(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsTrimSpace(s[b])) {
        b++;
    }
    while (e > b && IsTrimSpace(s[e - 1])) {
        e--;
    }
    if (e - b >= 2 && s[b] == '"' && s[e - 1] == '"') {
        b++;
        e--;
    }
    return s.substr(b, e - b);
}

inline bool IsComment(std::string_view line)
{
    return !line.empty() && (line[0] == '#' || line[0] == ';');
}

// The line without its line feed.
inline std::string_view StripLf(std::string_view line)
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    return line;
}

// One key-value line taken apart by the settings rules.
struct KeyLine {
    std::string_view key;   // the trimmed key
    size_t cbKeyText;       // bytes of the line before its '=' (the key as it stood)
    bool fHasEq;            // the line has an '=' after its key piece
    bool fHasValue;         // ... and something before the line feed after it
    std::string_view value; // the trimmed value (empty without one)
};

// False for a comment line and a line without a non-empty key piece. The key
// piece is the first non-empty run before an '=' (leading '=' skipped); a line
// without '=' is all key.
inline bool ParseKeyLine(std::string_view line, KeyLine *pKl)
{
    if (IsComment(line)) {
        return false;
    }
    size_t i = line.find_first_not_of('=');
    if (i == std::string_view::npos) {
        return false;
    }
    size_t j = line.find('=', i);
    if (j == std::string_view::npos) {
        pKl->key = TrimSpace(line.substr(i));
        // The key as it stood is the line's text, not its line end.
        size_t e = line.size();
        while (e > i && (line[e - 1] == '\n' || line[e - 1] == '\r')) {
            e--;
        }
        pKl->cbKeyText = e;
        pKl->fHasEq = false;
        pKl->fHasValue = false;
        pKl->value = {};
        return true;
    }
    pKl->key = TrimSpace(line.substr(i, j - i));
    pKl->cbKeyText = j;
    pKl->fHasEq = true;
    std::string_view rest = StripLf(line.substr(j + 1));
    pKl->fHasValue = !rest.empty();
    pKl->value = TrimSpace(rest);
    return true;
}

// The first place of needle in the cb bytes at p (NUL bytes are text), or
// null; an empty needle is found at p. As memmem, but quicker over settings
// text, where every line may share the needle's first bytes.
const char *FindText(const char *p, size_t cb, std::string_view needle);

// A quick test that rejects most lines whose key cannot be `key` without
// taking them apart: the trimmed key starts after leading '=', blanks and at
// most one double quote. False only when ParseKeyLine could not give `key`.
inline bool MayHaveKey(std::string_view line, std::string_view key)
{
    if (key.empty()) {
        return true;
    }
    size_t i = 0;
    while (i < line.size() && line[i] == '=') {
        i++;
    }
    while (i < line.size() && IsTrimSpace(line[i])) {
        i++;
    }
    std::string_view rest = line.substr(i);
    return rest.starts_with(key) || (rest.size() > 1 && rest[0] == '"' && rest.substr(1).starts_with(key));
}

// Walks, in file order, only the lines that may hold `key` by MayHaveKey
// (every line for an empty key). A line without the key's text cannot have
// it: one search over the whole text for the key passes over the others,
// NUL bytes included, for far less than looking at every line, even when
// all lines share the key's prefix.
class KeyLines {
public:
    KeyLines(std::string_view text, std::string_view key) : m_text(text), m_key(key), m_lines(text) {}
    bool Next(std::string_view *pLine)
    {
        if (m_key.empty()) {
            return m_lines.Next(pLine);
        }
        const char *pBase = m_text.data();
        const char *pEnd = pBase + m_text.size();
        while (m_off < m_text.size()) {
            const char *pHit = FindText(pBase + m_off, m_text.size() - m_off, m_key);
            if (pHit == nullptr) {
                break;
            }
            const char *pStart = pHit;
            while (pStart > pBase + m_off && pStart[-1] != '\n') {
                pStart--;
            }
            const char *pLf = static_cast<const char *>(memchr(pHit, '\n', static_cast<size_t>(pEnd - pHit)));
            const char *pNext = pLf != nullptr ? pLf + 1 : pEnd;
            m_off = static_cast<size_t>(pNext - pBase);
            *pLine = std::string_view(pStart, static_cast<size_t>(pNext - pStart));
            if (MayHaveKey(*pLine, m_key)) {
                return true;
            }
        }
        m_off = m_text.size();
        return false;
    }

private:
    std::string_view m_text;
    std::string_view m_key;
    Lines m_lines;
    size_t m_off = 0;
};

// A key or value that would end its line and start another.
inline bool BreaksLine(const char *sz)
{
    return strpbrk(sz, "\r\n") != nullptr;
}

// A key that the readers give back as itself from any line a writer makes
// of it: anything else is either lost or read as another key (an empty key
// makes "=x" the line of key "x"). Not empty, no "=" (the key ends there),
// no line break, nothing the trim takes off (blanks, tabs, enclosing double
// quotes). In a file of pairs not starting as a comment does: those readers
// pass over such a line. In a sectioned file not starting with "[": the
// section reader ends the section at such a line; it reads comment lines
// as pairs, so a key shaped as a comment reads back there.
inline bool KeyReadsBack(const char *szKey, bool fSectioned)
{
    const std::string_view key(szKey);
    return !key.empty() && key.find_first_of("=\r\n") == std::string_view::npos &&
           (fSectioned ? key[0] != '[' : !IsComment(key)) && TrimSpace(key).size() == key.size();
}

// The key the section reader (OLIBCStrSepPair) takes from a line: the text
// before its first '=' up to any NUL byte, trimmed; empty when the line is
// no pair.
inline std::string_view PairKey(std::string_view line)
{
    line = line.substr(0, line.find('\0'));
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : TrimSpace(line.substr(0, eq));
}

// The value the section reader (OLIBCStrSepPair) takes from a line: the
// text after its first '=' up to any NUL byte, trimmed.
inline std::string_view PairValue(std::string_view line)
{
    line = line.substr(0, line.find('\0'));
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : TrimSpace(line.substr(eq + 1));
}

// The lines of a section (those after its header, up to the next line that
// starts with '[') that the section reader takes for pairs of a key shaped
// as a comment. Of the lines giving one such key the reader keeps the value
// of the last, so the caller's line takes that line's place, at column 0 or
// after blanks alike, and the key's other lines stay as they stand: the
// reader gives the new value after any number of rewrites, and no rewrite
// adds a line for a key that has one (a repeated section, a value the
// format cannot hold). While the last line gives the caller's value it is
// copied as it stands. Only a key without a line in the section is written
// under the header.
class CommentPairs {
public:
    explicit CommentPairs(std::string_view body);
    // Whether the key (a comment shape) is written under the header: only
    // when no line of the section gives it.
    bool WritesUnderHeader(std::string_view key) const;
    // The caller's value to write in place of a line of the body: the line
    // is the last of a comment-shaped key the caller keeps, and gives
    // another value. Null for any other line.
    const char *Replaces(std::string_view line, const OLIBSZHASH *pshHash) const;
    // Whether a line of the body after blanks (column-0 comment lines are
    // copied anyway) is copied: one of a comment-shaped key the caller
    // keeps.
    bool Copies(std::string_view line, const OLIBSZHASH *pshHash) const;

private:
    using Iter = std::vector<std::pair<std::string_view, std::string_view>>::const_iterator;
    std::pair<Iter, Iter> LinesOf(std::string_view key) const;
    // The last line giving key, or an empty view.
    std::string_view Last(std::string_view key) const;
    // The caller's value of the key the reader takes from a line of the
    // body, when that key is shaped as a comment; null otherwise.
    const char *KeptValue(std::string_view line, const OLIBSZHASH *pshHash) const;

    std::vector<std::pair<std::string_view, std::string_view>> m_lines;  // key, line; by key, then in file order
    const char *m_pReaderEnd = nullptr;  // the reader stops at a line starting with '['
};

// Writes bytes; false on failure (the caller records WriteError(errno)).
inline bool Put(FILE *fp, std::string_view s)
{
    return s.empty() || fwrite(s.data(), 1, s.size(), fp) == s.size();
}

// A whole-file edit through the safe rewrite: the old text is read whole,
// the caller names the runs of it to replace, in file order and without
// overlap, and the rest is copied around them.
class Splice {
public:
    Splice() = default;
    Splice(const Splice &) = delete;
    Splice &operator=(const Splice &) = delete;
    ~Splice() { OLIBCFileRewriteAbort(&m_rw); }
    // Opens and reads szFile; false on failure, recorded: a file that cannot
    // be opened with codeOpen (0: the record as it was), a failed read with
    // its own code, a plain read error as 0x0B00 when fReadAsWrite.
    bool Begin(const char *szFile, uint32_t codeOpen, bool fReadAsWrite);
    std::string_view View() const { return m_text.View(); }
    // Replaces cb bytes at off with s. False once a write has failed.
    bool Replace(size_t off, size_t cb, std::string_view s);
    // Ends the edit after n replacements: n with the file rewritten; 0 with
    // 0x2000 and the file untouched when n is 0; -1 after any failure.
    int Finish(int n);

private:
    OLIBFILEREWRITE m_rw{};
    Text m_text;
    size_t m_offCopied = 0;
    int m_errWrite = 0;  // errno of the failed write, 0 while none failed
};

// The line-match rules of OLIBCFileLineMatch on a line that keeps its line
// feed: 1 or 0; -1 with *pCode set when upper-casing failed.
int MatchLine(std::string_view line, const char *szPattern, int flags, uint32_t *pCode);

// Creates a missing file holding szLine and a line feed (empty for a null
// line), through the safe rewrite (mode 0644). 0, or -1 with the code
// recorded.
int CreateWithLine(const char *szFile, const char *szLine);

// Opens an existing regular file to read without waiting on what stands at
// its name (a FIFO no one writes): 0 with *pfd, or the code to record,
// 0x0900 for a directory, a FIFO or another file that is not a regular
// one, and, without fFollow, for a link. *pErrno gets the failing call's
// errno (ENOENT: a missing file; ELOOP: a link), EINVAL for a file that is
// not a regular one.
uint32_t OpenRegular(const char *szFile, bool fFollow, int *pfd, int *pErrno);

// OpenRegular as a read stream, for a file to change through the safe
// rewrite. Without fFollow a link at the name is refused.
uint32_t OpenToRewrite(const char *szFile, FILE **pfp, int *pErrno, bool fFollow = false);

// Sets the key=value pair of a line (split by OLIBCStrSepPair through the
// scratch list) into the hash. 1 when set, 0 when the line does not split
// (checked first, so that ordinary lines log nothing), -1 on failure.
// The line is cut in place for the call and put back.
int SetPairOfLine(char *pLine, size_t cbLine, OLIBSZLIST **ppslScratch, OLIBSZHASH **ppshHash);

// Whether every key of the hash reads back as itself (KeyReadsBack) and,
// with fValues, no value holds a line break. A null hash passes. With
// fCommentKeys a key shaped as a comment passes the first test as in a
// sectioned file: the caller looks for its line.
bool HashWritable(const OLIBSZHASH *pshHash, bool fSectioned, bool fValues = true, bool fCommentKeys = false);

// OLIBCSzHash2File, except that a key shaped as a comment is passed over
// when the section (pairs, null for none) has a line of it: the rewrite
// puts the key there.
int Hash2File(FILE *fpOut, const char *szSection, const OLIBSZHASH *pshHash, const char *szFormat,
              const CommentPairs *pPairs);

// The bytes of a section header's name: between its first '[' and its last
// ']' (the line trimmed first).
std::string_view SectionName(std::string_view line);

}  // namespace orva::file

#endif

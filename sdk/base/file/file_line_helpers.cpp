#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "file_internal.h"
#include "orva/errcheck.h"
#include "orva/string.h"
#include "orva/unicode.h"

namespace orva::file {

namespace {

// A heap copy of s upper-cased, or null (code in *pCode).
char *UpperCopy(std::string_view s, uint32_t *pCode)
{
    char *szSrc = static_cast<char *>(malloc(s.size() + 1));
    if (szSrc == nullptr) {
        *pCode = ORVA_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    memcpy(szSrc, s.data(), s.size());
    szSrc[s.size()] = '\0';
    int cb = OLIBCUnicodeUTF8StrUpper(szSrc, nullptr, 0);
    char *szUpper = cb >= 0 ? static_cast<char *>(malloc(static_cast<size_t>(cb) + 1)) : nullptr;
    if (szUpper == nullptr || OLIBCUnicodeUTF8StrUpper(szSrc, szUpper, cb + 1) != cb) {
        *pCode = cb >= 0 && szUpper == nullptr ? ORVA_ERR_OUT_OF_MEMORY : OLIBCErrGet();
        free(szUpper);
        szUpper = nullptr;
    }
    free(szSrc);
    return szUpper;
}

bool Matches(std::string_view line, std::string_view pattern, int flags)
{
    if (flags & OLIB_FILE_MATCH_START) {
        return line.starts_with(pattern);
    }
    if (flags & OLIB_FILE_MATCH_END) {
        size_t lf = line.find('\n');
        return line.substr(0, lf).ends_with(pattern);
    }
    return line.find(pattern) != std::string_view::npos;
}

}  // namespace

#if defined(__x86_64__)
namespace {

// Thirty-two places at a time: a place is worth a compare only when its
// first and its last two bytes are the needle's. Keys of one file mostly
// share their start and differ at their end, where a byte-wise search stops
// on every line. m is at least 3 and at most cb.
__attribute__((target("avx2"))) const char *FindTextWide(const char *p, size_t cb, std::string_view needle)
{
    const size_t m = needle.size();
    const __m256i vFirst = _mm256_set1_epi8(needle[0]);
    const __m256i vBeforeLast = _mm256_set1_epi8(needle[m - 2]);
    const __m256i vLast = _mm256_set1_epi8(needle[m - 1]);
    size_t i = 0;
    for (; i + m - 1 + sizeof(__m256i) <= cb; i += sizeof(__m256i)) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + m - 2));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + m - 1));
        const __m256i hit = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, vFirst), _mm256_cmpeq_epi8(b, vBeforeLast)),
            _mm256_cmpeq_epi8(c, vLast));
        // One bit a place, in memory order.
        for (uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(hit)); bits != 0; bits &= bits - 1) {
            const char *pAt = p + i + static_cast<unsigned>(__builtin_ctz(bits));
            if (memcmp(pAt + 1, needle.data() + 1, m - 3) == 0) {
                return pAt;
            }
        }
    }
    return static_cast<const char *>(memmem(p + i, cb - i, needle.data(), m));
}

}  // namespace
#endif

const char *FindText(const char *p, size_t cb, std::string_view needle)
{
#if defined(__x86_64__)
    // Initialised here, since a constructor may read settings before the
    // processor's features are.
    static const bool s_fWide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    if (s_fWide && needle.size() >= 3 && needle.size() <= cb) {
        return FindTextWide(p, cb, needle);
    }
#endif
    return static_cast<const char *>(memmem(p, cb, needle.data(), needle.size()));
}

int MatchLine(std::string_view line, const char *szPattern, int flags, uint32_t *pCode)
{
    if (IsComment(line)) {
        return 0;
    }
    if (!(flags & OLIB_FILE_MATCH_NOCASE)) {
        return Matches(line, szPattern, flags) ? 1 : 0;
    }
    char *szLine = UpperCopy(line, pCode);
    char *szPattern2 = szLine != nullptr ? UpperCopy(szPattern, pCode) : nullptr;
    int ret = szPattern2 == nullptr ? -1 : Matches(szLine, szPattern2, flags) ? 1 : 0;
    free(szLine);
    free(szPattern2);
    return ret;
}

int CreateWithLine(const char *szFile, const char *szLine)
{
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, nullptr) != 0) {
        return -1;
    }
    if (szLine != nullptr && (fputs(szLine, rw.fpOut) == EOF || fputc('\n', rw.fpOut) == EOF)) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw);
}

uint32_t OpenRegular(const char *szFile, bool fFollow, int *pfd, int *pErrno)
{
    // Not blocking on a FIFO at the name; a regular file reads as ever.
    const int fd = open(szFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (fFollow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *pErrno = errno;
        return ORVA_ERR_OPEN;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *pErrno = errno;
        close(fd);
        return ORVA_ERR_STAT;
    }
    if (!S_ISREG(st.st_mode)) {
        *pErrno = EINVAL;
        close(fd);
        return ORVA_ERR_OPEN;
    }
    *pfd = fd;
    return 0;
}

uint32_t OpenToRewrite(const char *szFile, FILE **pfp, int *pErrno, bool fFollow)
{
    int fd = -1;
    if (uint32_t code = OpenRegular(szFile, fFollow, &fd, pErrno)) {
        return code;
    }
    FILE *fp = fdopen(fd, "re");
    if (fp == nullptr) {
        *pErrno = errno;
        close(fd);
        return ORVA_ERR_OPEN;
    }
    *pfp = fp;
    return 0;
}

int SetPairOfLine(char *pLine, size_t cbLine, OLIBSZLIST **ppslScratch, OLIBSZHASH **ppshHash)
{
    // The pair is split as a C string: a NUL byte ends the line there, so a
    // line with "=" only after one is no pair (not a failure of the file).
    if (PairKey(std::string_view(pLine, cbLine)).empty()) {
        return 0;
    }
    char cSaved = pLine[cbLine];
    pLine[cbLine] = '\0';
    OLIBCSzListReset(*ppslScratch);
    int ret = OLIBCStrSepPair(pLine, ppslScratch);
    pLine[cbLine] = cSaved;
    if (ret != 0 || (*ppslScratch)->nItem != 2) {
        return -1;
    }
    return OLIBCSzHashSetValue(ppshHash, (*ppslScratch)->item[0], (*ppslScratch)->item[1]) < 0 ? -1 : 1;
}

bool HashWritable(const OLIBSZHASH *pshHash, bool fSectioned, bool fValues, bool fCommentKeys)
{
    for (int32_t i = 0; pshHash != nullptr && i < pshHash->nBuckets; i++) {
        const OLIBSZHASHSLOT &slot = pshHash->slot[i];
        if (slot.szKey == nullptr) {
            continue;
        }
        const bool fSectionRule = fSectioned || (fCommentKeys && IsComment(slot.szKey));
        if (!KeyReadsBack(slot.szKey, fSectionRule) || (fValues && BreaksLine(slot.szValue))) {
            return false;
        }
    }
    return true;
}

std::string_view SectionName(std::string_view line)
{
    line = TrimSpace(line);
    size_t b = line.find('[');
    size_t e = line.rfind(']');
    if (b == std::string_view::npos || e == std::string_view::npos || e <= b) {
        return {};
    }
    return line.substr(b + 1, e - b - 1);
}

}  // namespace orva::file

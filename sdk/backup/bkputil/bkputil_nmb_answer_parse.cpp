#include <stdio.h>
#include <string.h>

#include <string_view>

#include "bkputil_internal.h"

namespace {

inline bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

int BkpINmbAnswerParse(const char *pOut, size_t cbOut, char *szBuf, size_t cbBuf)
{
    if (pOut == nullptr || szBuf == nullptr || cbBuf == 0) {
        return -1;
    }
    std::string_view rest(pOut, cbOut);
    while (!rest.empty()) {
        // The tool's output is read in pieces of at most 127 bytes up to and
        // with a line feed: a longer line goes on in a piece of its own.
        size_t cbPiece = rest.find('\n');
        cbPiece = cbPiece == std::string_view::npos ? rest.size() : cbPiece + 1;
        if (cbPiece > 127) {
            cbPiece = 127;
        }
        std::string_view piece = rest.substr(0, cbPiece);
        rest.remove_prefix(cbPiece);
        // A NUL ends the piece as it ends the text a line reader gives.
        piece = piece.substr(0, strnlen(piece.data(), piece.size()));
        if (piece.empty() || piece[0] != '\t') {
            continue;
        }
        size_t i = 1;
        while (i < piece.size() && IsSpace(piece[i])) {
            i++;
        }
        size_t j = i;
        while (j < piece.size() && j - i < 16 && !IsSpace(piece[j])) {
            j++;
        }
        if (j == i) {
            continue;  // a tab line without a word names nobody
        }
        snprintf(szBuf, cbBuf, "%.*s", static_cast<int>(j - i), piece.data() + i);
        return 0;
    }
    return -1;
}

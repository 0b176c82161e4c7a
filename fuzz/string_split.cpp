// The string helpers that split and rewrite outside text.
// Input: a selector byte, a delimiter/pattern, a line feed, a replacement,
// a line feed, then the text.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "orva/list.h"
#include "orva/string.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

namespace {

void Split(const std::string &text, const std::string &delim)
{
    OLIBSZLIST *pslList = OLIBCSzListAlloc(512);
    int nSep = OLIBCStrSep(text.c_str(), delim.c_str(), &pslList);
    int nTok = OLIBCStrTok(text.c_str(), delim.c_str(), &pslList);
    if (nSep >= 0 && nTok >= 0 && (nTok > nSep || pslList->nItem != nSep + nTok)) {
        abort();  // the non-empty tokens are some of all tokens
    }
    OLIBCSzListReset(pslList);
    if (OLIBCStrSepPair(text.c_str(), &pslList) == 0 && pslList->nItem != 2) {
        abort();  // a pair is a key and a value
    }
    OLIBCSzListFree(pslList);

    std::string copy = text;
    char *szCursor = copy.data();
    while (OLIBCStrSepNonEmpty(&szCursor, delim.c_str()) != nullptr) {
    }
}

void Colons(const std::string &text, size_t cbSmall)
{
    std::vector<char> enc(2 * text.size() + 1), dec(2 * text.size() + 1);
    int cbEnc = OLIBCStrEncodeColon(text.c_str(), enc.data(), enc.size());
    if (cbEnc < 0 || strchr(enc.data(), ':') != nullptr) {
        abort();  // a buffer of the documented size always holds it, colon-free
    }
    int cbDec = OLIBCStrDecodeColon(enc.data(), dec.data(), dec.size());
    if (cbDec != static_cast<int>(text.size()) || text != dec.data()) {
        abort();  // decoding undoes encoding
    }
    std::vector<char> small(cbSmall + 1, '\x7F');
    OLIBCStrEncodeColon(text.c_str(), small.data(), cbSmall);
    OLIBCStrDecodeColon(text.c_str(), small.data(), cbSmall);
    if (small[cbSmall] != '\x7F') {
        abort();
    }
}

void Replace(const std::string &text, const std::string &pattern, const std::string &repl, size_t cbOut)
{
    std::vector<char> out(cbOut + 1, '\x7F');
    std::string in = text;
    OLIBCStrReplace(in.data(), pattern.c_str(), repl.c_str(), out.data(), cbOut);
    if (out[cbOut] != '\x7F') {
        abort();
    }
    // In place, in a buffer of cbOut bytes holding the text.
    std::vector<char> inplace(std::max(cbOut, text.size() + 1) + 1, '\x7F');
    memcpy(inplace.data(), text.c_str(), text.size() + 1);
    size_t cbBuf = inplace.size() - 1;
    OLIBCStrReplace(inplace.data(), pattern.c_str(), repl.c_str(), nullptr, cbBuf);
    if (inplace[cbBuf] != '\x7F') {
        abort();
    }
    memcpy(inplace.data(), text.c_str(), text.size() + 1);
    OLIBCStrRemove(inplace.data(), pattern.c_str(), nullptr, cbBuf);

    std::string trim = text;
    OLIBCStrTrimSpace(trim.data(), nullptr);
    std::vector<char> lower(text.size() + 1);
    std::string low = text;
    OLIBCStrCaseLower(low.data(), lower.data(), lower.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string delim = in.Text();
    std::string repl = in.Text();
    std::string text = in.Text('\0');
    Split(text, delim);
    Colons(text, sel & 0x1F);
    Replace(text, delim, repl, sel);
    return 0;
}

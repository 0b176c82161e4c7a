/*
 * Extends an unfinished JSON object in szContent with the members of one hash, and with a nested
 * extra_data object from a second. The text is built apart and copied only when it fits whole, so
 * a failure leaves szContent unchanged. The caller must already have written the opening brace and
 * one member, because the first hash starts with a comma, and must add the closing brace
 * afterwards.
 */
#include <stdio.h>
#include <string.h>

#include <string>

#include "orva/base.h"
#include "orva/errcheck.h"
#include "pushservice_internal.h"

using namespace orva::push;

namespace {

// Appends one member per key; false when a key or value cannot be read.
bool Members(const OLIBSZHASH *pshHash, std::string &out, bool fFirstWithComma)
{
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(OLIB_LIST_MIN_SIZE);
    if (pslKeys == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return false;
    }
    orva::ScopeExit freeKeys([&] { OLIBCSzListFree(pslKeys); });
    int cKeys = OLIBCSzHashEnumKey(pshHash, &pslKeys);
    if (cKeys < 0) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return false;
    }
    for (int i = 0; i < cKeys; i++) {
        const char *szKey = OLIBCSzListGet(pslKeys, i);
        const char *szValue = szKey != nullptr ? OLIBCSzHashGetValue(pshHash, szKey) : nullptr;
        if (szKey == nullptr || szValue == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
            return false;
        }
        // "%NAME%": the text between the first character and the last '%'.
        std::string name(szKey);
        size_t last = name.rfind('%');
        if (last != std::string::npos) {
            name.resize(last);
        }
        // "%USER%" has become "%USER" and now becomes "USER". A key of just "%" is already empty
        // here, and substr(1) on an empty string would throw.
        name = name.empty() ? name : name.substr(1);
        // The first member takes a comma only when it continues the caller's object, not right
        // after the brace of extra_data.
        if (i > 0 || fFirstWithComma) {
            out += ',';
        }
        JsonAppend(out, name.c_str());
        out += ':';
        JsonAppend(out, szValue);
    }
    return true;
}

}  // namespace

extern "C" int HashParamToStringEventContent(OLIBSZHASH **ppshHash, OLIBSZHASH **ppshExtra, char *szContent,
                                             int cbContent)
{
    if (ppshHash == nullptr || szContent == nullptr || cbContent < 1) {
        return -1;
    }
    std::string out;
    if (*ppshHash != nullptr && !Members(*ppshHash, out, true)) {
        return -1;
    }
    if (ppshExtra != nullptr && *ppshExtra != nullptr && OLIBCSzHashEnumKey(*ppshExtra, nullptr) > 0) {
        out += ",\"extra_data\":{";
        if (!Members(*ppshExtra, out, false)) {
            return -1;
        }
        out += '}';
    }
    // A cut object would be sent as broken JSON: refuse instead.
    size_t used = strnlen(szContent, static_cast<size_t>(cbContent));
    // The 1 is for the NUL: with cbContent 10 and 4 bytes used, at most 5 more characters fit.
    if (used + out.size() + 1 > static_cast<size_t>(cbContent)) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    memcpy(szContent + used, out.c_str(), out.size() + 1);
    return 0;
}

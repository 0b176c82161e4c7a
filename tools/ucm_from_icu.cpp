// ucm_from_icu: writes an ICU mapping-table source (.ucm) that carries the
// round-trip mapping of a converter of the installed ICU data under another
// name, so that `makeconv` can build the appliance's own converters
// ("orva_win_*", "orva_mac_*") where the appliance's ICU data file is absent.
//
//   ucm_from_icu <stock converter> <new name> <output.ucm>
//
// Single-byte and mixed single/double-byte converters are handled (every
// legacy Windows and Mac code page); the state table of a mixed one is derived
// from its lead and trail bytes. Only round-trip mappings are written: ICU
// uses one-way fallbacks by default only for private-use characters.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unicode/ucnv.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <map>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Die(const char *szWhat, const char *szDetail)
{
    fprintf(stderr, "ucm_from_icu: %s: %s\n", szWhat, szDetail);
    exit(1);
}

// "0-7f, 81-9f:1" style runs of the bytes whose flag is set, each run
// followed by szAction.
std::string Runs(const bool (&rgf)[256], const char *szAction)
{
    std::string s;
    for (int b = 0; b < 256;) {
        if (!rgf[b]) {
            b++;
            continue;
        }
        int e = b;
        while (e + 1 < 256 && rgf[e + 1]) {
            e++;
        }
        char sz[32];
        if (e == b) {
            snprintf(sz, sizeof(sz), "%s%x%s", s.empty() ? "" : ", ", b, szAction);
        } else {
            snprintf(sz, sizeof(sz), "%s%x-%x%s", s.empty() ? "" : ", ", b, e, szAction);
        }
        s += sz;
        b = e + 1;
    }
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: ucm_from_icu <stock converter> <new name> <output.ucm>\n");
        return 2;
    }
    UErrorCode st = U_ZERO_ERROR;
    UConverter *pcnv = ucnv_open(argv[1], &st);
    if (U_FAILURE(st)) {
        Die(argv[1], u_errorName(st));
    }
    ucnv_setFromUCallBack(pcnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
    const int cbMax = ucnv_getMaxCharSize(pcnv);
    if (cbMax > 2) {
        Die(argv[1], "only single- and double-byte code pages are supported");
    }

    USet *pset = uset_openEmpty();
    ucnv_getUnicodeSet(pcnv, pset, UCNV_ROUNDTRIP_SET, &st);
    if (U_FAILURE(st)) {
        Die(argv[1], u_errorName(st));
    }
    std::map<UChar32, std::string> mapping;
    bool rgfSingle[256] = {}, rgfLead[256] = {}, rgfTrail[256] = {};
    const int32_t cItems = uset_getItemCount(pset);
    for (int32_t i = 0; i < cItems; i++) {
        UChar32 cStart = 0, cEnd = 0;
        if (uset_getItem(pset, i, &cStart, &cEnd, nullptr, 0, &st) != 0) {
            continue;  // a string, not a single code point
        }
        for (UChar32 c = cStart; c <= cEnd; c++) {
            UChar rgwc[2];
            int32_t cwc = 0;
            U16_APPEND_UNSAFE(rgwc, cwc, c);
            char rgb[8];
            st = U_ZERO_ERROR;
            ucnv_resetFromUnicode(pcnv);
            int32_t cb = ucnv_fromUChars(pcnv, rgb, sizeof(rgb), rgwc, cwc, &st);
            if (U_FAILURE(st) || cb < 1 || cb > cbMax) {
                continue;
            }
            const auto *pb = reinterpret_cast<const unsigned char *>(rgb);
            if (cb == 1) {
                rgfSingle[pb[0]] = true;
            } else {
                rgfLead[pb[0]] = true;
                rgfTrail[pb[1]] = true;
            }
            mapping[c] = std::string(rgb, static_cast<size_t>(cb));
        }
    }
    uset_close(pset);
    for (int b = 0; b < 256; b++) {
        if (rgfSingle[b] && rgfLead[b]) {
            Die(argv[1], "a byte is both a character and a lead byte");
        }
    }

    char rgbSub[8];
    int8_t cbSub = sizeof(rgbSub);
    st = U_ZERO_ERROR;
    ucnv_getSubstChars(pcnv, rgbSub, &cbSub, &st);
    if (U_FAILURE(st) || cbSub < 1) {
        Die(argv[1], "no substitution character");
    }
    ucnv_close(pcnv);

    FILE *pf = fopen(argv[3], "w");
    if (pf == nullptr) {
        Die(argv[3], strerror(errno));
    }
    fprintf(pf, "# Generated from the ICU converter \"%s\".\n", argv[1]);
    fprintf(pf, "<code_set_name>  \"%s\"\n<mb_cur_max>  %d\n<mb_cur_min>  1\n", argv[2], cbMax);
    fprintf(pf, "<uconv_class>  \"%s\"\n<subchar>  ", cbMax == 1 ? "SBCS" : "MBCS");
    for (int i = 0; i < cbSub; i++) {
        fprintf(pf, "\\x%02X", static_cast<unsigned char>(rgbSub[i]));
    }
    fputc('\n', pf);
    if (cbMax == 2) {
        // State 0: a lead byte goes on to state 1, every other byte is a
        // character (possibly unassigned); state 1: the trail bytes.
        bool rgfOther[256];
        for (int b = 0; b < 256; b++) {
            rgfOther[b] = !rgfLead[b];
        }
        std::string sState0 = Runs(rgfOther, "");
        std::string sLeads = Runs(rgfLead, ":1");
        fprintf(pf, "<icu:state>  %s%s%s\n", sState0.c_str(), sLeads.empty() ? "" : ", ", sLeads.c_str());
        fprintf(pf, "<icu:state>  %s\n", Runs(rgfTrail, "").c_str());
    }
    fputs("CHARMAP\n", pf);
    for (const auto &[c, bytes] : mapping) {
        fprintf(pf, "<U%04X> ", static_cast<unsigned>(c));
        for (unsigned char b : bytes) {
            fprintf(pf, "\\x%02X", b);
        }
        fputs(" |0\n", pf);
    }
    fputs("END CHARMAP\n", pf);
    if (ferror(pf) != 0 || fclose(pf) != 0) {
        Die(argv[3], "write failed");
    }
    return 0;
}

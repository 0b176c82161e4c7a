/*
 * Rewrites the code page number stored under one settings key as a language code, such as 936 to
 * chs. A value that already parses as a language code is left alone, and a failed write returns
 * -1.
 */
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/unicode.h"
#include "system_internal.h"

namespace {

struct CodePageRow {
    long codePage;
    const char *szLang;
};
constexpr CodePageRow kCodePages[] = {
    {936, "chs"}, {950, "cht"}, {949, "krn"}, {1254, "trk"}, {852, "plk"}, {866, "rus"}, {932, "jpn"},
};

}  // namespace

extern "C" int UpgradeCodePageByKey(const char *szKey)
{
    char szValue[8] = "";
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szValue, sizeof(szValue), 0) <= 0) {
        // A missing or empty value goes on as 850, which has no row in the table.
        snprintf(szValue, sizeof(szValue), "%s", "850");
    }
    // The boot-time runs after the upgrade repeat this step: a language code
    // already written stays, it is no old number.
    if (OLIBCUnicodeCodePageValueParse(ORVA_CODEPAGE_KIND_WIN, szValue) >= 0) {
        ORVA_LOG("%s", "UpgradeCodePageByKey");
        return 0;
    }
    const long codePage = strtol(szValue, nullptr, 10);
    // Stays in force for a number without a row, and for text without leading digits, which strtol
    // turns into 0.
    const char *szLang = "enu";
    for (const CodePageRow &row : kCodePages) {
        if (row.codePage == codePage) {
            szLang = row.szLang;
        }
    }
    int ret = 0;
    if (OLIBCINFOSetKeyValue(szKey, szLang) != 0) {
        ORVA_LOG("Failed to set key [%s] to value [%s]", szKey, szLang);
        ret = -1;
    }
    ORVA_LOG("%s", "UpgradeCodePageByKey");
    return ret;
}

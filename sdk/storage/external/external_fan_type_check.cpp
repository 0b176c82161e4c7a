/*
 * Decides which fan table applies, from two keys of the factory defaults. The dual-mode key comes
 * first and can end the search: a read error, a result of 0 and the value "no" each have their own
 * return code. Otherwise `unique` is split into three parts, and ModelTable looks up the last two.
 * A `unique` that cannot be read or split gives the current table, not an error.
 */
#include <string.h>

#include "external_fan_model_table.h"
#include "orva/errcheck.h"
#include "orva/external.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/string.h"

namespace {

constexpr char kDefaultsFile[] = "/etc.defaults/orvainfo.conf";

// Whether the platform's model uses the older fan table.
int ModelTable(const char *szPlatform, const char *szModel)
{
    // These two platforms use the older table whatever the model, so they need no row.
    if (strcmp(szPlatform, "powerpc") == 0 || strcmp(szPlatform, "ppc824x") == 0) {
        return ORVA_FAN_TABLE_OLDER;
    }
    for (size_t i = 0; i < g_nFanOlderModels; i++) {
        const ORVAFanOlderModels &row = g_rgFanOlderModels[i];
        if (strcmp(row.szPlatform, szPlatform) != 0) {
            continue;
        }
        for (size_t j = 0; j < row.nModels; j++) {
            if (strcmp(row.rgszModels[j], szModel) == 0) {
                return ORVA_FAN_TABLE_OLDER;
            }
        }
    }
    return ORVA_FAN_TABLE_CURRENT;
}

}  // namespace

extern "C" int ORVAFanTypeCheck(void)
{
    char szDualMode[8] = "";
    int ret = OLIBCFileGetKeyValue(kDefaultsFile, "support_fan_adjust_dual_mode", szDualMode, sizeof(szDualMode),
                                   OLIB_FILE_KEY_FIRST);
    if (ret < 0) {
        ORVA_LOG("Cannot find the key SZK_SUPPORT_DUAL_MODE in the SZF_DEF_ORVAINFO");
        return ORVA_FAN_TABLE_UNKNOWN;
    }
    if (ret == 0) {
        return ORVA_FAN_TABLE_NO_DUAL;
    }
    if (strcmp(szDualMode, "no") == 0) {
        return ORVA_FAN_TABLE_DUAL_NO;
    }

    char szUnique[33] = "";
    if (OLIBCFileGetKeyValue(kDefaultsFile, "unique", szUnique, sizeof(szUnique), OLIB_FILE_KEY_FIRST) <= 0) {
        ORVA_LOG("No key named unique in [%s]", kDefaultsFile);
        return ORVA_FAN_TABLE_CURRENT;
    }
    OLIBSZLIST *pslParts = OLIBCSzListAlloc(OLIB_LIST_MIN_SIZE);
    if (pslParts == nullptr) {
        ORVA_LOG("pTokList alloc fail");
        return ORVA_FAN_TABLE_CURRENT;
    }
    // By reference, since OLIBCStrTok takes the list's address: the pointer freed must be the one
    // held at exit.
    orva::ScopeExit freeParts([&pslParts] { OLIBCSzListFree(pslParts); });
    // "orvatech", the processor platform and the model.
    if (OLIBCStrTok(szUnique, "_", &pslParts) < 0 || pslParts->nItem != 3) {
        ORVA_LOG("Cannot get the correct unique");
        return ORVA_FAN_TABLE_CURRENT;
    }
    // Exactly three items were required above, so the indexes 0 to 2 are valid.
    if (strcmp(pslParts->item[0], "orvatech") != 0) {
        ORVA_LOG("Not correct unique key");
        return ORVA_FAN_TABLE_CURRENT;
    }
    // "orvatech_88f6281_m6281b" arrives as "88f6281" and "m6281b" and gives the older table.
    return ModelTable(pslParts->item[1], pslParts->item[2]);
}

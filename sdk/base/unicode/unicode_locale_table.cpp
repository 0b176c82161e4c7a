/*
 * Lists the supported locale names; OLIBCUnicodeGetLocale stops its search at the closing nullptr.
 */
#include "unicode_internal.h"

const char *const g_rgszUnicodeSupportedLocales[] = {
    "", "de_DE", "en_US", "es_ES", "fr_FR", "it_IT", "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE",
    nullptr,
};

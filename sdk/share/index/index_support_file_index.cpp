/*
 * Keeps the switch in a static, so the setting is read once.
 */
#include "index_internal.h"

extern "C" int ORVAIndexSupportFileIndex(void)
{
    static int s_cache = INDEX_SWITCH_UNKNOWN;
    return IndexISwitch(&s_cache, "supportfileindex");
}

/*
 * The first answer stays for the process; a changed setting needs a restart.
 */
#include "index_internal.h"

extern "C" int ORVAIndexSupportPhoto(void)
{
    static int s_cache = INDEX_SWITCH_UNKNOWN;
    return IndexISwitch(&s_cache, "supportphoto");
}

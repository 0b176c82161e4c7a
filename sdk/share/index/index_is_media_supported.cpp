/*
 * Caches for the process whether at least one of four media switches is on; the file-index switch
 * does not count.
 */
#include "index_internal.h"

extern "C" int ORVAIndexIsMediaSupported(void)
{
    static int s_cache = INDEX_SWITCH_UNKNOWN;
    ORVAIndexSupportLoad();
    if (s_cache == INDEX_SWITCH_UNKNOWN) {
        s_cache = ORVAIndexSupportPhoto() || ORVAIndexSupportMediaService() || ORVAIndexSupportVideo() ||
                          ORVAIndexSupportPhotoPersonal()
                      ? 1
                      : 0;
    }
    return s_cache;
}

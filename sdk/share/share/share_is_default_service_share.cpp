/*
 * Tells whether a name is photo, video, music or homes, ignoring case; null gives 0.
 */
#include <initializer_list>
#include <strings.h>

#include "orva/share.h"

extern "C" int ORVAShareIsDefaultServiceShare(const char *szName)
{
    if (szName == nullptr) {
        return 0;
    }
    for (const char *sz : {"photo", "video", "music", "homes"}) {
        if (strcasecmp(szName, sz) == 0) {
            return 1;
        }
    }
    return 0;
}

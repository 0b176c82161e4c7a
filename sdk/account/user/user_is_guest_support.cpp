#include "orva/file.h"
#include "user_internal.h"

static int s_fGuestSupport = -1;

extern "C" int ORVAUserIsGuestSupport(void)
{
    if (s_fGuestSupport < 0) {
        char szValue[16] = {0};
        const int ret = OLIBCFileGetKeyValue(USER_GUEST_INFO_PATH, "guestsupport", szValue, sizeof(szValue),
                                             OLIB_FILE_KEY_FIRST);
        const int fSupport = ret > 0 && strcmp(szValue, "no") == 0 ? 0 : 1;
        // A failed read (no memory, say) is not kept as the answer.
        if (ret < 0) {
            return fSupport;
        }
        s_fGuestSupport = fSupport;
    }
    return s_fGuestSupport;
}

#include "orva/share.h"

extern "C" int ShareServiceSupported(int bit)
{
    static const char *const rgszKeys[6] = {"supportweb",          "supportphoto",        "supportmediaservice",
                                            "netbkp",              "supportsurveillance", "supportitunes"};
    // Read once per process: the factory settings do not change while the
    // system runs.
    static int s_rgSupported[6] = {-1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 6; i++) {
        if (bit == (1 << i)) {
            if (s_rgSupported[i] == -1) {
                s_rgSupported[i] = ShareCapabilityIsYes(rgszKeys[i]);
            }
            return s_rgSupported[i];
        }
    }
    return 0;
}

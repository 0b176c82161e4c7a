/*
 * Decides whether the unit is a junior model, first from the configured "unique" string and, if
 * that does not say so, from the hardware version the kernel exposes. A missing or unreadable
 * source counts as 0.
 */
#include <stdio.h>
#include <string.h>

#include <string_view>

#include "orva/file.h"
#include "orva/model.h"

extern "C" int ORVAIsJuniorModel(void)
{
    char szUnique[100] = "";
    if (OLIBCFileGetKeyValue("/etc.defaults/orvainfo.conf", "unique", szUnique, sizeof(szUnique),
                             OLIB_FILE_KEY_FIRST) <= 0) {
        return 0;
    }
    std::string_view unique(szUnique);
    // A string this short ends the check without a look at the hardware version.
    if (unique.size() < 6) {
        return 0;
    }
    if (unique.starts_with("sdkdebug") || unique.ends_with("_junior")) {
        return 1;
    }
    FILE *fp = fopen("/proc/sys/kernel/orva_hw_version", "re");
    if (fp == nullptr) {
        return 0;
    }
    char szLine[100] = "";
    bool fRead = fgets(szLine, sizeof(szLine), fp) != nullptr;
    fclose(fp);
    size_t cb = fRead ? strlen(szLine) : 0;
    if (cb == 0) {
        return 0;
    }
    // The last character is the line feed.
    std::string_view version(szLine, cb - 1);
    // A line "x-j" with its line feed leaves "x-j" here and gives 1.
    return version.size() >= 2 && version.ends_with("-j") ? 1 : 0;
}

/*
 * Provides two text checks for the time module: one finds line breaks, the other accepts only
 * relative zone names that cannot climb out of a folder.
 */
#include <ctype.h>
#include <string.h>

#include <string_view>

#include "time_internal.h"

namespace orva::ntptime {

bool BreaksLine(const char *sz)
{
    return strpbrk(sz, "\r\n") != nullptr;
}

bool ZoneNameOk(const char *szZone)
{
    std::string_view zone(szZone);
    if (zone.empty() || zone.size() > 255 || zone[0] == '/') {
        return false;
    }
    for (char c : zone) {
        // The cast matters because isalnum is undefined for negative char values other than EOF.
        if (!isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' && c != '+') {
            return false;
        }
    }
    size_t pos = 0;
    // The test is <= so that a trailing slash is caught: "Asia/" moves pos to 5, equal to the
    // size, and the empty last part is refused.
    while (pos <= zone.size()) {
        size_t end = zone.find('/', pos);
        std::string_view part = zone.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 1;
    }
    return true;
}

}  // namespace orva::ntptime

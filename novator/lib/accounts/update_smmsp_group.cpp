/*
 * Adds admin to the members of the smmsp line in /etc/group. The line is found by its prefix,
 * split into a head up to the third colon and the member list after it, rebuilt with admin placed,
 * and written back under the same key. A list that already names admin ends the step with -1
 * before anything is written.
 */
#include <errno.h>
#include <string.h>
#include <syslog.h>

#include <string>
#include <string_view>
#include <vector>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

const char kGroup[] = "/etc/group";
const char kKey[] = "smmsp:";

// Splits at each comma and keeps empty pieces: "a,,b" gives three and "a," gives two, the last
// empty. The views point into the caller's text, here szLine, which must outlive them.
std::vector<std::string_view> Members(std::string_view list)
{
    std::vector<std::string_view> members;
    if (list.empty()) {
        return members;
    }
    for (;;) {
        const size_t comma = list.find(',');
        members.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos) {
            return members;
        }
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

extern "C" int UpdateSmmspGroup(void)
{
    char szLine[1024] = {};
    const int got = OLIBCFileGetLine(kGroup, kKey, szLine, sizeof(szLine), OLIB_FILE_MATCH_START);
    if (got <= 0) {
        ORVA_LOG("OLIBCFileGetLine() failed! file=[%s] key=[%s] errno=[0x%04X]", kGroup, kKey, OLIBCErrGet());
        // Only a group file without the line has nothing to convert.
        const int ret = got == 0 ? 0 : -1;
        ORVA_LOG("%s, err=%d", "UpdateSmmspGroup", ret);
        return ret;
    }
    const std::string_view line(szLine);
    // The members follow the third colon; a line cut short has none yet.
    size_t at = std::string_view::npos;
    // In "smmsp:x:25:" the third colon is at index 10, so the head is the whole line and the list
    // is empty. "smmsp:x:25" runs out of colons and leaves at as npos.
    for (size_t from = 0, i = 0; i < 3; i++) {
        at = line.find(':', from);
        if (at == std::string_view::npos) {
            break;
        }
        from = at + 1;
    }
    std::string head;
    std::vector<std::string_view> members;
    if (at == std::string_view::npos) {
        // The missing separator is supplied, so "smmsp:x:25" ends up as "smmsp:x:25:admin".
        head = std::string(line) + (line.back() == ':' ? "" : ":");
    } else {
        head = std::string(line.substr(0, at + 1));
        members = Members(line.substr(at + 1));
    }
    for (std::string_view m : members) {
        if (m == "admin") {
            ORVA_LOG("%s, err=%d", "UpdateSmmspGroup", -1);
            return -1;
        }
    }
    // admin goes just before nobody wherever it stands, else last; empty
    // names are not members and are dropped.
    std::string out = head;
    bool fPlaced = false;
    bool fFirst = true;
    auto add = [&](std::string_view m) {
        out += fFirst ? "" : ",";
        out += m;
        fFirst = false;
    };
    // "bin,,nobody" becomes "bin,admin,nobody", and an empty list becomes "admin". fPlaced keeps a
    // second nobody from bringing in a second admin.
    for (std::string_view m : members) {
        if (m.empty()) {
            continue;
        }
        if (!fPlaced && m == "nobody") {
            add("admin");
            fPlaced = true;
        }
        add(m);
    }
    if (!fPlaced) {
        add("admin");
    }
    int ret = 0;
    if (OLIBCFileSetLine(kGroup, kKey, out.c_str(), OLIB_FILE_MATCH_START) != 1) {
        ORVA_LOG("OLIBCFileSetLine() write %s failed! key=[%s] errno=[0x%04X]", kGroup, kKey, OLIBCErrGet());
        ret = -1;
    }
    ORVA_LOG("%s, err=%d", "UpdateSmmspGroup", ret);
    return ret;
}

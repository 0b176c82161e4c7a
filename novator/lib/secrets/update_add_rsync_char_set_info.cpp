/*
 * Sees to it that the rsync daemon's settings name utf-8 as the charset. HasUtf8Charset reads the
 * file line by line, and kLine is added when no line there says so. A run that finds the line
 * returns 0 like one that adds it.
 */
#include <string.h>
#include <strings.h>
#include <syslog.h>

#include <string>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"

namespace {

const char kRsyncdConf[] = "/etc/rsyncd.conf";
const char kLine[] = "charset = utf-8";

// Whether any `charset` line of the daemon's settings already says utf-8:
// a line appended after another charset must count on the next run.
bool HasUtf8Charset()
{
    OLIBSZLIST *pslLines = OLIBCSzListAlloc(1024);
    if (pslLines == nullptr) {
        return false;
    }
    bool fFound = false;
    // An unreadable file counts as lacking the line, so the caller still tries to add it and
    // reports any failure from there.
    if (OLIBCFileReadLines(kRsyncdConf, &pslLines) >= 0) {
        for (int i = 0; i < pslLines->nItem && !fFound; ++i) {
            std::string line = OLIBCSzListGet(pslLines, i);
            std::string key = line;
            // The matcher gets a writable buffer, so it works on a copy and `line` stays whole for
            // the search below.
            if (OLIBCFileLineKeyMatch(key.data(), "charset") != 1) {
                continue;
            }
            const size_t eq = line.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            std::string value = line.substr(eq + 1);
            const char *kBlanks = " \t\r\n\"";
            value.erase(0, value.find_first_not_of(kBlanks) == std::string::npos ? value.size()
                                                                                 : value.find_first_not_of(kBlanks));
            // A value of ` "UTF-8"` is cut to `UTF-8`, which then matches whatever its case. For
            // an emptied value npos + 1 wraps to 0, and erasing from 0 is valid.
            value.erase(value.find_last_not_of(kBlanks) + 1);
            fFound = strcasecmp(value.c_str(), "utf-8") == 0;
        }
    }
    OLIBCSzListFree(pslLines);
    return fFound;
}

}  // namespace

extern "C" int UpdateAddRsyncCharSetInfo(void)
{
    if (!HasUtf8Charset() && OLIBCFileAddLine(kRsyncdConf, nullptr, kLine, OLIB_FILE_MATCH_AFTER) < 1) {
        ORVA_LOG("OLIBCFileAddLine(szFile=[%s], szKey=[%s]) failed", kRsyncdConf, kLine);
        return -1;
    }
    ORVA_LOG("%s", "UpdateAddRsyncCharSetInfo");
    return 0;
}

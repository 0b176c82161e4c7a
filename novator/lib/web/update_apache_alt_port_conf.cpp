#include <sys/stat.h>
#include <syslog.h>

#include <string>
#include <string_view>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

namespace {

// "RewriteOptions Inherit" on its own line after each line holding
// "RewriteEngine on", unless that next line already is it: a second run
// leaves a converted file as it is. Lines reach sed one at a time, so the
// next one is read in ahead (N); an added line goes out before the line
// after it is looked at again (P, D).
const char kExpr[] =
    "/^RewriteOptions Inherit\\n/{\n"
    "P\n"
    "D\n"
    "}\n"
    "/RewriteEngine on/{\n"
    "$!N\n"
    "/\\n/!s/$/\\nRewriteOptions Inherit/\n"
    "/\\nRewriteOptions Inherit$/!s/\\n/\\nRewriteOptions Inherit\\n/\n"
    "P\n"
    "D\n"
    "}";

// What the edit makes of a site file's text: each line holding
// "RewriteEngine on" gets "RewriteOptions Inherit" after it unless the next
// line is exactly that; the last line's missing line feed stays missing.
std::string Inherited(const std::string &text)
{
    static const std::string kEngine = "RewriteEngine on", kInherit = "RewriteOptions Inherit";
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        const std::string_view line(text.data() + at, stop - at);
        out.append(line);
        if (line.find(kEngine) != std::string_view::npos) {
            const size_t next = stop + 1;
            const size_t nextEnd = next < text.size() ? text.find('\n', next) : std::string::npos;
            const bool fLast = next >= text.size();
            if (fLast || std::string_view(text.data() + next,
                                          (nextEnd == std::string::npos ? text.size() : nextEnd) - next) != kInherit) {
                out.append("\n").append(kInherit);
            }
        }
        if (end == std::string::npos) {
            break;
        }
        out.push_back('\n');
        at = end + 1;
    }
    return out;
}

}  // namespace

// The alternative-port sites inherit the main site's rewrite rules.
extern "C" int UpdateApacheAltPortConf(void)
{
    const char *rgszDirs[2];
    int nDirs = 0;
    struct stat st;
    for (const char *szDir : {"/usr/orva/etc/sites-available", "/usr/orva/etc/sites-enabled"}) {
        // find refuses a missing folder, which would fail the edit of the other.
        if (stat(szDir, &st) == 0 && S_ISDIR(st.st_mode)) {
            rgszDirs[nDirs++] = szDir;
        }
    }
    if (nDirs == 0) {
        return 0;
    }
    if (UPDTIBusyboxFindSed(rgszDirs, nDirs, "*.alt_port*", kExpr, Inherited) != 0) {
        ORVA_LOG("Fail to UpdateApacheAltPortConf");
        return -1;
    }
    return 0;
}

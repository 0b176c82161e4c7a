#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "network_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/timezone.h"

namespace {

// The longest preferred line the daemon's settings take (its buffer holds
// 128 bytes with the end).
const size_t kMaxPrefer = 127;

bool Matches(std::string_view line, const char *szPattern)
{
    const std::string copy(line);
    return OLIBCFileLineMatch(copy.c_str(), szPattern, 0) == 1;
}

// Drops every non-comment line holding szPattern; true when one was.
bool DropAll(std::vector<std::string_view> *pLines, const char *szPattern)
{
    const size_t n = pLines->size();
    std::erase_if(*pLines, [szPattern](std::string_view line) { return Matches(line, szPattern); });
    return pLines->size() != n;
}

// The words of a line as the daemon reads them: blanks between, a "#"
// starts a comment.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    for (size_t at = 0;;) {
        at = line.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos || line[at] == '#') {
            return words;
        }
        const size_t end = std::min(line.find_first_of(" \t\r\n", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

// Only a line whose first word is "server" names a server; "server" or
// "prefer" elsewhere (a host name, a path, a comment) does not.
bool IsServer(std::string_view line)
{
    const std::vector<std::string_view> words = Words(line);
    return !words.empty() && words[0] == "server";
}

// A server line with "prefer" among the options after its address.
bool IsPreferred(std::string_view line)
{
    const std::vector<std::string_view> words = Words(line);
    return words.size() > 2 && words[0] == "server" &&
           std::find(words.begin() + 2, words.end(), "prefer") != words.end();
}

}  // namespace

// The NTP daemon serves the local clock: its preferred server (the local
// clock when none is preferred) is the only server line left. The file is
// rewritten once: a run cut halfway must not leave it without any server.
extern "C" int UpdateNtpConfLocalClock(void)
{
    if (access(ORVA_NTP_CONF, F_OK) != 0) {
        return 0;
    }
    FILE *fpIn = fopen(ORVA_NTP_CONF, "re");
    if (fpIn == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        ORVA_LOG("Failed to remove logfile in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_NTP_CONF, fpIn) != 0) {
        ORVA_LOG("Failed to remove logfile in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return -1;
    }
    std::string text;
    char rgb[4096];
    size_t cb;
    while ((cb = fread(rgb, 1, sizeof(rgb), rw.fpIn)) > 0) {
        text.append(rgb, cb);
    }
    if (ferror(rw.fpIn)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        ORVA_LOG("Failed to remove logfile in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t lf = text.find('\n', at);
        const size_t end = lf == std::string::npos ? text.size() : lf + 1;
        lines.emplace_back(text.data() + at, end - at);
        at = end;
    }

    struct {
        const char *szPattern;
        const char *szFailure;
        bool fChanged;
    } drops[] = {
        {"logfile", "Failed to remove logfile in /etc/ntp.conf.", false},
        {"fudge", "Failed to remove fudge in /etc/ntp.conf.", false},
        {"driftfile", "Failed to remove driftfile in /etc/ntp.conf.", false},
        {"server", "Failed to remove server line in /etc/ntp.conf.", false},
    };
    for (int i = 0; i < 3; i++) {
        drops[i].fChanged = DropAll(&lines, drops[i].szPattern);
    }

    std::string preferLine = "server 127.127.1.0 prefer\n";
    auto it = std::find_if(lines.begin(), lines.end(), IsPreferred);
    if (it != lines.end()) {
        preferLine = std::string(it->ends_with('\n') ? it->substr(0, it->size() - 1) : *it) + "\n";
    }
    const bool fServers = preferLine.size() - 1 <= kMaxPrefer;
    if (!fServers) {
        // Without the preferred line the servers stay: deleting them would
        // leave the daemon none.
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        ORVA_LOG("Failed to get prefer line in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
    } else {
        const size_t nBefore = lines.size();
        std::erase_if(lines, IsServer);
        drops[3].fChanged = lines.size() != nBefore;
        if (!lines.empty() && !lines.back().ends_with('\n')) {
            lines.emplace_back("\n");
        }
        lines.emplace_back(preferLine);
    }
    std::string out;
    for (std::string_view line : lines) {
        out += line;
    }
    if (out == text) {
        OLIBCFileRewriteAbort(&rw);
        return 0;
    }
    if (fwrite(out.data(), 1, out.size(), rw.fpOut) != out.size()) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        OLIBCFileRewriteAbort(&rw);
    } else if (OLIBCFileRewriteCommit(&rw) == 0) {
        return 0;
    }
    // Nothing of the conversion was written: each change is reported.
    for (const auto &drop : drops) {
        if (drop.fChanged) {
            ORVA_LOG("%s[0x%04X %s:%d]", drop.szFailure, UPDT_ERR_ARGS);
        }
    }
    if (fServers) {
        ORVA_LOG("Failed to insert prefer server in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
    }
    return -1;
}

/*
 * Rewrites the smbpasswd file without the lines whose uid field is 1023 or below. The lines are
 * read from the open original, and the others are copied byte for byte into a temporary file. Only
 * when reading, writing, flushing and preparing have all gone well does the commit put that file
 * in place; a failure in one of them goes to the abort and gives -1.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>
#include <string_view>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

const char kSmbPasswd[] = "/usr/orva/etc/private/smbpasswd";

// True for the line of a system account: its second field is a decimal uid
// of 1023 or below followed by ":". A number past 32 bits is no system uid.
bool IsSystemAccount(std::string_view line)
{
    const size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string_view::npos || line[lead] == '#') {
        return false;
    }
    line.remove_prefix(lead);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view rest = line.substr(colon + 1);
    uint64_t uid = 0;
    size_t i = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; i++) {
        // Past 32 bits the number stops growing while its digits are still consumed, so a very
        // long field can neither wrap round to a small uid nor hide the colon that follows.
        if (uid <= 0xFFFFFFFFu) {
            uid = uid * 10 + static_cast<uint64_t>(rest[i] - '0');
        }
    }
    // So "bin:1:" is a system account, while "admin:1024:", "x::" (no digit) and "x:12" (no colon
    // after the number) are not, and their lines are kept.
    return i > 0 && i < rest.size() && rest[i] == ':' && uid <= 1023;
}

}  // namespace

extern "C" int UpdateSmbpasswdRemoveSystemUsers(void)
{
    FILE *fpIn = fopen(kSmbPasswd, "re");
    if (fpIn == nullptr) {
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, kSmbPasswd, fpIn) != 0) {
        ORVA_LOG("mkstemp tmpfile failed, %m");
        return -1;
    }
    // The file holds password hashes.
    rw.mode = 0600;
    const std::string tmp = rw.szTmp;
    bool fWriteFailed = false;
    char *pLine = nullptr;
    size_t cbLine = 0;
    ssize_t cch = 0;
    errno = 0;
    while ((cch = getline(&pLine, &cbLine, rw.fpIn)) >= 0) {
        const std::string_view line(pLine, static_cast<size_t>(cch));
        if (IsSystemAccount(line)) {
            continue;
        }
        if (fwrite(pLine, 1, static_cast<size_t>(cch), rw.fpOut) != static_cast<size_t>(cch)) {
            // The name alone: the rest of the line is the account's hashes.
            const size_t lead = line.find_first_not_of(" \t");
            const std::string name(lead == std::string_view::npos ? std::string_view()
                                                                  : line.substr(lead, line.find(':', lead) - lead));
            ORVA_LOG("fputs failed (%m) %s", name.c_str());
            fWriteFailed = true;
        }
    }
    // getline gives -1 at the end of the file and on a read error alike. The stream's error flag
    // tells them apart: a list cut by an error must not replace the whole one.
    const bool fReadFailed = ferror(rw.fpIn) != 0;
    if (pLine != nullptr) {
        // The buffer still holds account hashes. A plain memset before free could be optimized
        // away; explicit_bzero is not.
        explicit_bzero(pLine, cbLine);
    }
    free(pLine);
    int ret = 0;
    if (fReadFailed) {
        ORVA_LOG("read smbpasswd failed (%m) %d", errno);
        ret = -1;
    } else if (fWriteFailed || fflush(rw.fpOut) != 0 || OLIBCFileRewritePrepare(&rw) != 0) {
        ORVA_LOG("write [%s] failed (%m) %d", tmp.c_str(), errno);
        ret = -1;
    }
    if (ret != 0) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    return 0;
}

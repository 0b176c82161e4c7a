/*
 * Checks a PPPoE record and stores it in two files: interface and user name in the PPPoE
 * configuration, then user and password in the PAP secrets. The configuration is written first, so
 * a failure with the secrets leaves the new interface and user already stored. The secrets go
 * through a temporary file that takes the old one's place only on commit.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "service_internal.h"

namespace {

// A control character would end a line, or cut the password file's line
// into a second account.
bool HasControl(const char *sz, size_t cb)
{
    // Bytes after the terminator are ignored. The cast keeps bytes from 0x80 up, as in UTF-8
    // names, from counting as negative and so below 0x20. A tab is refused too.
    for (size_t i = 0; i < cb && sz[i] != '\0'; ++i) {
        if (static_cast<unsigned char>(sz[i]) < 0x20 || sz[i] == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int ORVAServicePPPoESet(const ORVAPPPOECONF *pConf)
{
    // The terminators are checked first because the escaping functions below read up to the NUL
    // without a size.
    ORVA_CHECK_ARG_QUIET(pConf != nullptr && memchr(pConf->szIfName, '\0', sizeof(pConf->szIfName)) != nullptr &&
                             memchr(pConf->szUserName, '\0', sizeof(pConf->szUserName)) != nullptr &&
                             memchr(pConf->szPassword, '\0', sizeof(pConf->szPassword)) != nullptr,
                         -1);
    ORVA_CHECK_ARG_QUIET(!HasControl(pConf->szIfName, sizeof(pConf->szIfName)) &&
                             !HasControl(pConf->szUserName, sizeof(pConf->szUserName)) &&
                             !HasControl(pConf->szPassword, sizeof(pConf->szPassword)),
                         -1);
    const std::string user = orva::service::PppEscapeUser(pConf->szUserName);
    // If the second write fails, the new ETH value stays in the file.
    if (OLIBCFileSetKeyValue(ORVA_SERVICE_PPPOE_CONF, "ETH", pConf->szIfName, OLIB_FILE_LINE_FORMAT) < 0 ||
        OLIBCFileSetKeyValue(ORVA_SERVICE_PPPOE_CONF, "USER", user.c_str(), OLIB_FILE_LINE_FORMAT) < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to edit %s", ORVA_SRC, __LINE__, ORVA_SERVICE_PPPOE_CONF);
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_SERVICE_PAP_SECRETS, nullptr) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to open tmp file to write PPPoE setting (%s)", ORVA_SRC, __LINE__,
               strerror(errno));
        return -1;
    }
    // Set on the temporary before the rename: the file is never readable
    // by others, whatever mode an older one had.
    rw.mode = 0600;
    // User a#b with password p"q is written as a\#b, tab, *, tab, "p\"q". It is the only line
    // written, so accounts from the earlier file are not carried over.
    const std::string line = user + "\t*\t" + orva::service::PppQuotePassword(pConf->szPassword) + "\n";
    if (fwrite(line.data(), 1, line.size(), rw.fpOut) != line.size()) {
        syslog(LOG_ERR, "%s (%d) Failed to write PPPoE setting (%s)", ORVA_SRC, __LINE__, strerror(errno));
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        // Drops the rewrite, so the incomplete line never replaces the existing secrets.
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to fflush PPPoE setting.(%s)", ORVA_SRC, __LINE__, strerror(errno));
        return -1;
    }
    return 0;
}

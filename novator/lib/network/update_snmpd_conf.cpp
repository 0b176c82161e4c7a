#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "network_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

const char kSnmpdConf[] = "/usr/orva/etc/snmpd.conf";
const char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsCommunity(const std::string &s)
{
    return s.size() >= 8 && s.size() <= 32 && s.find_first_not_of(kAlnum) == std::string::npos;
}

// The unit's own community: a fixed one shared by every unit would let
// anyone read any of them. Made once and kept, so that every run writes
// the same line. 0 or -1.
int CommunityLocked(void *pCommunity)
{
    std::string &community = *static_cast<std::string *>(pCommunity);
    char szStored[64] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, UPDT_SNMP_COMMUNITY_KEY, szStored, sizeof(szStored), 0) > 0 &&
        IsCommunity(szStored)) {
        community = szStored;
        return 0;
    }
    unsigned char rgb[16];
    if (getrandom(rgb, sizeof(rgb), 0) != static_cast<ssize_t>(sizeof(rgb))) {
        return -1;
    }
    std::string made;
    for (unsigned char b : rgb) {
        // 62 letters and digits: 256 % 62 leaves a bias too small to matter
        // for a 16-character value.
        made += kAlnum[b % 62];
    }
    if (OLIBCINFOSetKeyValue(UPDT_SNMP_COMMUNITY_KEY, made.c_str()) < 0) {
        return -1;
    }
    community = made;
    return 0;
}

// Under the settings file's lock from the read to the write: one stored
// meanwhile is not replaced by one made here. "" when none can be had.
std::string Community()
{
    std::string community;
    return UPDTIInfoLocked(CommunityLocked, &community) == 0 ? community : "";
}

bool HasLine(const std::string &line)
{
    FILE *fp = fopen(kSnmpdConf, "re");
    if (fp == nullptr) {
        return false;
    }
    bool fFound = false;
    char *pLine = nullptr;
    size_t cb = 0;
    ssize_t cch;
    while (!fFound && (cch = getline(&pLine, &cb, fp)) > 0) {
        fFound = std::string(pLine, static_cast<size_t>(cch)) == line;
    }
    free(pLine);
    fclose(fp);
    return fFound;
}

}  // namespace

// The SNMP daemon answers the appliance's own local queries through a
// read-only community.
extern "C" int UpdateSnmpdConf(void)
{
    const std::string community = Community();
    if (community.empty()) {
        ORVA_LOG("Failed to make the read-only community of [%s]", kSnmpdConf);
        return -1;
    }
    const std::string line = "rocommunity " + community + " localhost\n";
    const bool fOn = OLIBCFileCheckKeyValue(ORVA_INFO_CONF, "runsnmpd", "yes", 0) == 1;
    // A configuration that already grants it is left as it is.
    if (fOn && HasLine(line)) {
        return 0;
    }
    // One safe rewrite: the old file whole or the new one, never the file
    // emptied or with part of the line after a cut or a failed write. A
    // link at the name is refused; a new file is the owner's alone.
    const int fd = open(kSnmpdConf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const bool fRegular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fd >= 0 && !fRegular) {
        errno = EINVAL;
    }
    FILE *fpIn = fRegular ? fdopen(fd, "r") : nullptr;
    if (fpIn == nullptr && (fd >= 0 || errno != ENOENT)) {
        ORVA_LOG("fail to open [%s]! errno=%d/%m", kSnmpdConf, errno);
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, kSnmpdConf, fpIn) != 0) {
        ORVA_LOG("fail to open [%s]! errno=%d/%m", kSnmpdConf, errno);
        return -1;
    }
    if (rw.fNew) {
        rw.mode = 0600;
    }
    bool fOk = true;
    if (fOn) {
        char rgb[16384];
        size_t cb;
        while (fOk && (cb = fread(rgb, 1, sizeof(rgb), rw.fpIn)) > 0) {
            fOk = fwrite(rgb, 1, cb, rw.fpOut) == cb;
        }
        fOk = fOk && !ferror(rw.fpIn) && fputc('\n', rw.fpOut) != EOF;
    }
    fOk = fOk && fwrite(line.data(), 1, line.size(), rw.fpOut) == line.size();
    if (!fOk) {
        const int err = errno;
        OLIBCFileRewriteAbort(&rw);
        errno = err;
    }
    if (!fOk || OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("fail to write [%s]! errno=%d/%m", kSnmpdConf, errno);
        return -1;
    }
    return 0;
}

// smb.conf as the share database is built from it: the fuzzer's bytes are
// the file. What is built must be sound records, and dumping them and
// building again must give the same shares, with the same names in their
// lists.
#include <endian.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "fuzz_support.h"
#include "orva/bdb.h"
#include "orva/error.h"
#include "orva/share.h"

namespace {

struct Seen {
    std::string lists[3];  // invalid users, write list, read list: Names()
    std::string comment;
    std::string path;
    int32_t fType;
    int32_t browseable;
    int32_t ftpDisable;
    uint32_t status;
    int32_t cbEncKey;
};

void Write(const char *szPath, const std::string &text, mode_t mode)
{
    orvafuzz::WriteWhole(szPath, text.data(), text.size());
    chmod(szPath, mode);
}

bool HasLineBreak(const char *sz)
{
    return strpbrk(sz, "\r\n") != nullptr;
}

// The names of a list as a reader takes them: blanks around each and one
// pair of quotes dropped, empty names and "nobody" left out. A list whose
// check failed is kept as text, and the dump wraps it in "nobody".
std::string Names(const char *szList)
{
    std::string out;
    const std::string list = szList;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t b = name.find_first_not_of(" \t");
        const size_t e = name.find_last_not_of(" \t");
        name = b == std::string::npos ? "" : name.substr(b, e - b + 1);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            name = name.substr(1, name.size() - 2);
        }
        if (!name.empty() && strcasecmp(name.c_str(), "nobody") != 0) {
            out += name + ",";
        }
        if (comma == std::string::npos) {
            return out;
        }
        start = comma + 1;
    }
}

// Builds a database at szPath from smb.conf; its shares, or false when the
// build failed.
bool Build(const std::string &path, std::map<std::string, Seen> *pShares)
{
    unlink(path.c_str());
    OLIBBDB *pBdb = OLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT, 0);
    if (pBdb == nullptr) {
        abort();
    }
    ORVASHAREDB db = {pBdb};
    FILE *fp = fopen(ORVA_SMB_CONF, "r");
    if (fp == nullptr) {
        abort();
    }
    const int built = ORVAShareDBBuild(fp, &db);
    fclose(fp);
    if (built == 0) {
        ORVASHARE *pShare = nullptr;
        while (ORVAShareDBCursorGet(&db, &pShare) == 0) {
            // Only records that pass every rule of a record are stored.
            if (!BlOLIBIsShareName(pShare->szName) || pShare->szPath[0] != '/' || HasLineBreak(pShare->szComment) ||
                HasLineBreak(pShare->szInvalidUsers) || HasLineBreak(pShare->szReadList) ||
                HasLineBreak(pShare->szWriteList) || HasLineBreak(pShare->szPath) || pShare->fType <= 0) {
                abort();
            }
            (*pShares)[pShare->szName] = {{Names(pShare->szInvalidUsers), Names(pShare->szWriteList),
                                           Names(pShare->szReadList)},
                                          pShare->szComment,
                                          pShare->szPath,
                                          pShare->fType,
                                          pShare->browseable,
                                          pShare->ftpDisable,
                                          pShare->status,
                                          pShare->cbEncKey};
        }
        ORVAShareFree(pShare);
        if (OLIBCErrGet() != ORVA_ERR_DB_END) {
            abort();
        }
        if (ORVAShareDBDump(&db) != 0) {
            abort();
        }
    }
    OLIBCBdbClose(pBdb);
    return built == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    orvafuzz::MakePrivateSettingsDir();
    mkdir("/etc.defaults", 0755);
    Write("/etc/passwd",
          "root:x:0:0:root:/root:/bin/sh\nalice:x:1026:100::/var/services/homes/alice:/bin/sh\n"
          "john smith:x:1027:100::/var/services/homes/john smith:/bin/sh\n",
          0644);
    Write("/etc/shadow", "root:*:20000:0:99999:7:::\nalice:*:20000:0:99999:7:::\njohn smith:*:20000:0:99999:7:::\n",
          0600);
    Write("/etc/orvauser.conf", "alice:0:\njohn smith:0:\n", 0644);
    Write("/usr/orva/etc/private/smbpasswd", "", 0600);
    Write("/etc/orvaappprivilege.conf", "", 0644);
    Write("/etc/group", "root:x:0:\nusers:x:100:alice\nstaff:x:65537:alice\n", 0644);
    Write("/etc/group_desc", "", 0644);
    Write("/etc/orvainfo.conf", "", 0644);
    Write("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportweb=\"yes\"\n", 0644);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    Write(ORVA_SMB_CONF, std::string(reinterpret_cast<const char *>(pData), cb), 0644);
    std::map<std::string, Seen> first;
    if (!Build(orvafuzz::ScratchDir() + "/first", &first)) {
        return 0;
    }
    // The dump above replaced smb.conf: built from it, the same shares.
    std::map<std::string, Seen> second;
    if (!Build(orvafuzz::ScratchDir() + "/second", &second) || first.size() != second.size()) {
        abort();
    }
    for (const auto &[name, seen] : first) {
        auto it = second.find(name);
        // "autodecrypt" and "lenEncKey" beside an "encryption" value of no
        // state are read but mean nothing, and the dump leaves them out.
        const bool fEncrypted = (seen.status & 0x2) != 0;
        const uint32_t ignore = fEncrypted ? 0 : 0x4;
        if (it == second.end() || it->second.lists[0] != seen.lists[0] || it->second.lists[1] != seen.lists[1] ||
            it->second.lists[2] != seen.lists[2] || it->second.comment != seen.comment || it->second.path != seen.path ||
            it->second.fType != seen.fType || it->second.browseable != seen.browseable ||
            it->second.ftpDisable != seen.ftpDisable || (it->second.status & ~ignore) != (seen.status & ~ignore) ||
            (fEncrypted && it->second.cbEncKey != seen.cbEncKey)) {
            abort();
        }
    }
    return 0;
}

// The group files as the group database is built from them: "/etc/group"
// lines (`GroupDBGroupBuild`), "/etc/group_desc" lines (`GroupDBDescBuild`)
// and the domain and LDAP group lists (`UserIListBuildAs`). Input: a selector
// byte (bit 0: a joined domain with the SMB service on; bit 1: a bound
// directory), then the four files, each ended by a form feed.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/bdb.h"
#include "orva/group.h"
#include "orva/group_dump.h"
#include "orva/wins.h"
#include "sdk/account/group/group_internal.h"

namespace {

// The database files (g_rgGroupDBFiles), all removed before each build: a
// file left from the input before would be filled in place.
const char *const kSuffixes[] = {".name.2661", ".id.2661", ".desc.2661"};

std::vector<std::string> Lines(const std::string &s)
{
    std::vector<std::string> v;
    size_t off = 0;
    while (off < s.size()) {
        const size_t lf = s.find('\n', off);
        const size_t end = lf == std::string::npos ? s.size() : lf;
        v.emplace_back(s, off, end - off);
        off = end + 1;
    }
    return v;
}

// The key of a name; a NUL when it has none (an empty name has the key "").
std::string Key(const std::string &name, int cbLimit)
{
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    return GroupIKeyOfName(name.c_str(), szKey, cbLimit) < 0 ? std::string(1, '\0') : std::string(szKey);
}

// The stored text under a key; "" and false when there is none. A stored
// text must hold its NUL as its last byte.
bool Get(OLIBBDB *pDb, const std::string &key, std::string *pValue)
{
    void *pData = nullptr;
    size_t cbData = 0;
    if (OLIBCBdbGet(pDb, key.c_str(), key.size() + 1, &pData, &cbData) != 0) {
        OLIBCBdbFree(pData);
        return false;
    }
    const char *p = static_cast<const char *>(pData);
    if (cbData == 0 || p[cbData - 1] != '\0' || strlen(p) + 1 != cbData) {
        abort();
    }
    *pValue = p;
    OLIBCBdbFree(pData);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    orvafuzz::MakePrivateSettingsDir();
    mkdir("/usr/orva/bin", 0755);
    // Two users the member lists can name; the user cache is built once.
    const std::string passwd = "root:x:0:0:root:/root:/bin/sh\nalice:x:1026:100::/home/alice:/bin/sh\n"
                               "bob:x:1027:100::/home/bob:/bin/sh\n";
    orvafuzz::WriteWhole("/etc/passwd", passwd.data(), passwd.size());
    orvafuzz::WriteWhole("/etc/shadow", "", 0);
    orvafuzz::WriteWhole("/etc/orvauser.conf", "", 0);
    orvafuzz::WriteWhole("/usr/orva/etc/private/smbpasswd", "", 0);
    orvafuzz::WriteWhole("/etc/orvaappprivilege.conf", "", 0);
    const std::string smb = "[global]\n\tsecurity=ads\n\trealm=EXAMPLE.TEST\n\tworkgroup=EXAMPLE\n";
    orvafuzz::WriteWhole(ORVA_SMB_CONF, smb.data(), smb.size());
    // The event tool of a missing list: a program that does nothing.
    orvafuzz::WriteWhole("/usr/orva/bin/orvalogset1", "#!/bin/sh\n", 10);
    chmod("/usr/orva/bin/orvalogset1", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const char *const rgPaths[] = {ORVA_GROUP_PATH, ORVA_GROUP_DESC_PATH, ORVA_DOMAIN_GROUP_LIST,
                                   ORVA_LDAP_GROUP_LIST};
    std::string rgText[4];
    for (int i = 0; i < 4; i++) {
        rgText[i] = in.Text('\f');
        orvafuzz::WriteWhole(rgPaths[i], rgText[i].data(), rgText[i].size());
    }
    const std::string info =
        std::string((sel & 1) ? "runsamba=\"yes\"\n" : "") + ((sel & 2) ? "ldapbinded=\"yes\"\n" : "");
    orvafuzz::WriteWhole("/etc/orvainfo.conf", info.data(), info.size());

    const std::string base = orvafuzz::ScratchDir() + "/g";
    for (const char *szSuffix : kSuffixes) {
        unlink((base + szSuffix).c_str());
    }
    ORVAGROUPDB *pDb = nullptr;
    if (ORVAGroupDBOpenFile(&pDb, base.c_str()) < 0) {
        if (pDb != nullptr) {
            abort();
        }
        return 0;
    }

    // Every "/etc/group" line of four fields or more is stored under its
    // upper-cased name (the last line of a name wins) with the line's head
    // and a gid record naming the key.
    std::map<std::string, std::string> heads;
    bool fTwice = false;  // a local name on two lines
    for (const std::string &line : Lines(rgText[0])) {
        const std::string text = orvafuzz::CText(line);
        std::vector<size_t> colons;
        for (size_t pos = text.find(':'); pos != std::string::npos && colons.size() < 3; pos = text.find(':', pos + 1)) {
            colons.push_back(pos);
        }
        if (line[0] == '#' || colons.size() < 3) {
            continue;
        }
        const std::string key = Key(text.substr(0, colons[0]), GROUP_KEY_WRITE_SIZE);
        if (key == std::string(1, '\0')) {
            abort();  // the build fails on such a name
        }
        fTwice = fTwice || (heads.count(key) != 0 && UserINameKind(key.c_str()) == ORVA_ACCOUNT_KIND_LOCAL);
        heads[key] = text.substr(0, colons[2] + 1);
    }
    // A name on two lines is told, so that no dump writes one line twice and
    // loses the other; the dump refuses then.
    if (ORVAGroupDBNamesOnce(pDb) != (fTwice ? 0 : 1) || (fTwice && ORVAGroupDBDump(pDb) != -1)) {
        abort();
    }
    for (const auto &kv : heads) {
        std::string value;
        if (!Get(pDb->pGRPName, kv.first, &value)) {
            abort();
        }
        // A CR ending the line is its line end, never part of the record.
        if (!value.empty() && value.back() == '\r') {
            abort();
        }
        // A list name of the same key may have replaced the line.
        if (value.compare(0, kv.second.size(), kv.second) != 0 &&
            (value.size() < 6 || value.compare(value.size() - 6, 6, ":x:-1:") != 0)) {
            abort();
        }
    }
    // Every name record is keyed by its own upper-cased name.
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    OLIBCBdbCursorSetType(pDb->pGRPName, OLIB_BDB_CURSOR_FIRST);
    while (OLIBCBdbCursorGet(pDb->pGRPName, 1, &pKey, &cbKey, &pValue, &cbValue) == 0) {
        const std::string key(static_cast<char *>(pKey), strnlen(static_cast<char *>(pKey), cbKey));
        const std::string value(static_cast<char *>(pValue), strnlen(static_cast<char *>(pValue), cbValue));
        OLIBCBdbCursorSetType(pDb->pGRPName, OLIB_BDB_CURSOR_NEXT);
        const bool fList = value.size() >= 6 && value.compare(value.size() - 6, 6, ":x:-1:") == 0 &&
                           Key(value.substr(0, value.size() - 6), GROUP_KEY_LIST_SIZE) == key;
        if (!fList && Key(value.substr(0, value.find(':')), GROUP_KEY_WRITE_SIZE) != key) {
            abort();
        }
        if (fList && UserINameKind(value.c_str()) == ORVA_ACCOUNT_KIND_LOCAL && heads.count(key) == 0) {
            abort();  // a list name of the wrong kind was stored
        }
    }
    OLIBCBdbCursorSetType(pDb->pGRPName, OLIB_BDB_CURSOR_NEXT);
    OLIBCBdbFree(pKey);
    OLIBCBdbFree(pValue);

    // Every description line with a colon is stored whole with its NUL.
    std::map<std::string, std::string> descs;
    for (const std::string &line : Lines(rgText[1])) {
        const std::string text = orvafuzz::CText(line);
        const size_t colon = text.find(':');
        if (line[0] == '#' || colon == std::string::npos) {
            continue;
        }
        descs[Key(text.substr(0, colon), GROUP_KEY_LOOKUP_SIZE)] = text;
    }
    for (const auto &kv : descs) {
        std::string value;
        if (kv.first == std::string(1, '\0') || !Get(pDb->pGRPDesc, kv.first, &value) || value != kv.second) {
            abort();
        }
    }
    ORVAGroupDBClose(pDb);
    return 0;
}

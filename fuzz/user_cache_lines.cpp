// Records of the live user cache as the lookups take them apart: name-file
// lines split by the enumerations (`ORVAUserEnum`, `ORVALocalUserInfoEnum`)
// and the smb line split by `ORVAUserGetSmbHash`. The cache files are damaged
// or hostile input as far as these readers know (any process of the unit can
// write them).
//
// Input: a selector byte (bit 0: values stored without their NUL; bits 1-3:
// the enumeration mask), then records "<key>\t<value>\n" for the name file;
// a record whose key is "ALICE" also goes into the smb file.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/bdb.h"
#include "orva/error.h"
#include "orva/list.h"
#include "orva/user.h"

namespace {

const char *const kSuffixes[] = {".name.2661", ".misc.2661", ".shadow.2661",
                                 ".smb.2661",  ".uid.2661",  ".appprivilege.2661"};

std::string s_rgPristine[6];
std::map<std::string, std::string> s_builtValues;  // name-file key -> value text, as built

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Split(const std::string &s)
{
    std::vector<std::string> fields;
    size_t pos = 0;
    for (;;) {
        const size_t colon = s.find(':', pos);
        fields.push_back(s.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos));
        if (colon == std::string::npos) {
            return fields;
        }
        pos = colon + 1;
    }
}

// Every listed name must be the first field of some stored value.
void CheckListed(const std::set<std::string> &firstFields, const std::string &name, uint32_t uid, bool fUidKnown)
{
    if (firstFields.count(name) == 0) {
        abort();
    }
    if (!fUidKnown) {
        return;
    }
    // The hiding rule: uid 0 only as root; system uids below 1024 but 1022.
    if (uid == 0 && strcasecmp(name.c_str(), "root") != 0) {
        abort();
    }
    if (uid != 0 && uid < 1024 && uid != 1022 && strpbrk(name.c_str(), "\\@") == nullptr) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    orvafuzz::MakePrivateSettingsDir();
    const std::string passwd = "root:x:0:0:root:/root:/bin/sh\nalice:x:1026:100:Alice:/home/alice:/bin/sh\n"
                               "guest:x:1025:100:Guest:/nonexist:/sbin/nologin\n";
    const std::string shadow = "root:*:20000:0:99999:7:::\nalice:*:20000:0:99999:7:::\nguest:*:20000:0:99999:7:::\n";
    const std::string smb = "alice:1026:NO PASSWORDXXXXXXXXXXXXXXXXXXXXX:8846F7EAEE8FB117AD06BDD830B7586C:[U          ]:"
                            "LCT-5F5E1000:\n";
    orvafuzz::WriteWhole("/etc/passwd", passwd.data(), passwd.size());
    orvafuzz::WriteWhole("/etc/shadow", shadow.data(), shadow.size());
    orvafuzz::WriteWhole("/etc/orvauser.conf", "alice:0:\n", 9);
    orvafuzz::WriteWhole("/usr/orva/etc/private/smbpasswd", smb.data(), smb.size());
    orvafuzz::WriteWhole("/etc/orvaappprivilege.conf", "alice\n", 6);
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    if (pDb == nullptr) {
        abort();
    }
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    OLIBCBdbCursorSetType(pDb->pPWDName, OLIB_BDB_CURSOR_FIRST);
    while (OLIBCBdbCursorGet(pDb->pPWDName, 1, &pKey, &cbKey, &pValue, &cbValue) == 0) {
        s_builtValues[std::string(static_cast<char *>(pKey), strnlen(static_cast<char *>(pKey), cbKey))] =
            std::string(static_cast<char *>(pValue), strnlen(static_cast<char *>(pValue), cbValue));
        OLIBCBdbCursorSetType(pDb->pPWDName, OLIB_BDB_CURSOR_NEXT);
    }
    OLIBCBdbCursorSetType(pDb->pPWDName, OLIB_BDB_CURSOR_NEXT);
    OLIBCBdbFree(pKey);
    OLIBCBdbFree(pValue);
    ORVAUserDBClose(pDb);
    for (int i = 0; i < 6; i++) {
        s_rgPristine[i] = ReadAll(std::string(ORVA_USERDB_BASE) + kSuffixes[i]);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    // Each input starts from the cache as built (in place: the sources are
    // unchanged, so the lookups' check keeps it).
    for (int i = 0; i < 6; i++) {
        orvafuzz::WriteWhole(std::string(ORVA_USERDB_BASE) + kSuffixes[i], s_rgPristine[i].data(),
                             s_rgPristine[i].size());
    }
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const size_t cbNul = (sel & 1) != 0 ? 0 : 1;
    const uint32_t mask = (sel >> 1) & ORVA_ACCOUNT_KIND_ALL;

    std::map<std::string, std::string> values = s_builtValues;
    std::string smbLine;
    bool fSmb = false;
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    if (pDb == nullptr) {
        abort();
    }
    for (int n = 0; n < 32 && in.Left() > 0; n++) {
        const std::string key = in.Text('\t');
        const std::string value = in.Text('\n');
        if (OLIBCBdbSet(pDb->pPWDName, key.c_str(), key.size() + 1, value.c_str(), value.size() + cbNul) == 0) {
            values[key] = value;
        }
        if (key == "ALICE" &&
            OLIBCBdbSet(pDb->pPWDSMB, key.c_str(), key.size() + 1, value.c_str(), value.size() + cbNul) == 0) {
            smbLine = value;
            fSmb = true;
        }
    }
    ORVAUserDBClose(pDb);

    std::set<std::string> firstFields;
    for (const auto &kv : values) {
        firstFields.insert(Split(kv.second)[0]);
    }

    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    const int ret = ORVAUserEnum(&pList, mask);
    if (mask == 0) {
        if (ret != -1 || OLIBCErrGet() != ORVA_ERR_BAD_ARG) {
            abort();
        }
    } else if (ret >= 0) {
        if (ret != pList->nItem) {
            abort();
        }
        for (int i = 0; i < pList->nItem; i++) {
            CheckListed(firstFields, OLIBCSzListGet(pList, i), 0, false);
        }
    }
    OLIBCSzListFree(pList);

    ORVALOCALUSERINFO *pLocal = nullptr;
    const int cLocal = ORVALocalUserInfoEnum(&pLocal);
    int cSeen = 0;
    for (const ORVALOCALUSERINFO *p = pLocal; p != nullptr; p = p->pNext) {
        CheckListed(firstFields, p->szName, p->uid, true);
        cSeen++;
    }
    if ((cLocal < 0 && pLocal != nullptr) || (cLocal >= 0 && cLocal != cSeen)) {
        abort();
    }
    ORVALocalUserInfoFree(&pLocal);

    // The hashes are fields 3 and 4 of a line of exactly seven fields.
    char szLM[33];
    char szNT[33];
    const int retSmb = ORVAUserGetSmbHash("alice", szLM, 33, szNT, 33);
    if (fSmb) {
        const std::vector<std::string> fields = Split(smbLine);
        if ((retSmb == 0) != (fields.size() == 7)) {
            abort();
        }
        if (retSmb == 0 && (fields[2].substr(0, 32) != szLM || fields[3].substr(0, 32) != szNT)) {
            abort();
        }
    } else if (retSmb != 0 || strcmp(szNT, "8846F7EAEE8FB117AD06BDD830B7586C") != 0) {
        abort();
    }
    return 0;
}

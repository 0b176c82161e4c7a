// Name-file records of the live group cache as the group enumeration and the
// cursor reader take them apart (`ORVAGroupEnum`, `ORVAGroupDBGetByCursor`).
// The cache files are outside input to these readers.
//
// Input: a selector byte (bit 0: values stored without their NUL; bits 1-4:
// the mask), then records "<key>\t<value>\n" for the name file.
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

#include "fuzz_support.h"
#include "orva/bdb.h"
#include "orva/error.h"
#include "orva/group.h"
#include "orva/group_lookup.h"
#include "orva/list.h"

namespace {

const char *const kSuffixes[] = {".name.2661", ".gid.2661", ".desc.2661"};
std::string s_rgPristine[3];

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Local groups of gid 65535 or below are listed only as "users",
// "administrators" or gid 102.
void CheckNotHidden(const char *szName, uint32_t gid, uint32_t mask)
{
    const bool fLocal = strpbrk(szName, "\\@") == nullptr;
    if ((mask & 1) != 0 && fLocal && gid <= 65535 && gid != 102 && strcmp(szName, "users") != 0 &&
        strcasecmp(szName, "administrators") != 0) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    orvafuzz::MakePrivateSettingsDir();
    const std::string passwd = "root:x:0:0:root:/root:/bin/sh\nalice:x:1026:100::/home/alice:/bin/sh\n";
    orvafuzz::WriteWhole("/etc/passwd", passwd.data(), passwd.size());
    orvafuzz::WriteWhole("/etc/shadow", "", 0);
    orvafuzz::WriteWhole("/etc/orvauser.conf", "", 0);
    orvafuzz::WriteWhole("/usr/orva/etc/private/smbpasswd", "", 0);
    orvafuzz::WriteWhole("/etc/orvaappprivilege.conf", "", 0);
    const std::string group = "#$_@GID__INDEX@_$65537$\nroot:x:0:\nusers:x:100:alice\nstaff:x:65536:alice\n";
    orvafuzz::WriteWhole("/etc/group", group.data(), group.size());
    orvafuzz::WriteWhole("/etc/group_desc", "", 0);
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    if (pDb == nullptr) {
        abort();
    }
    ORVAGroupDBClose(pDb);
    for (int i = 0; i < 3; i++) {
        s_rgPristine[i] = ReadAll(std::string(ORVA_GROUPDB_BASE) + kSuffixes[i]);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    for (int i = 0; i < 3; i++) {
        orvafuzz::WriteWhole(std::string(ORVA_GROUPDB_BASE) + kSuffixes[i], s_rgPristine[i].data(),
                             s_rgPristine[i].size());
    }
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const size_t cbNul = (sel & 1) != 0 ? 0 : 1;
    const uint32_t mask = (sel >> 1) & 0xF;
    std::set<std::string> firstFields = {"root", "users", "staff"};
    std::set<std::string> namesUnderOtherKeys;  // a name stored under a domain or LDAP key
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    if (pDb == nullptr) {
        abort();
    }
    for (int n = 0; n < 32 && in.Left() > 0; n++) {
        const std::string key = in.Text('\t');
        const std::string value = in.Text('\n');
        if (OLIBCBdbSet(pDb->pGRPName, key.c_str(), key.size() + 1, value.c_str(), value.size() + cbNul) == 0) {
            firstFields.insert(value.substr(0, value.find(':')));
            if (key.find_first_of("\\@") != std::string::npos) {
                namesUnderOtherKeys.insert(value.substr(0, value.find(':')));
            }
        }
    }
    ORVAGroupDBClose(pDb);

    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    const int ret = ORVAGroupEnum(&pList, mask);
    if ((mask & 0xB) == 0) {
        if (ret != -1 || OLIBCErrGet() != ORVA_ERR_BAD_ARG) {
            abort();
        }
    } else if (ret >= 0) {
        if (ret != pList->nItem) {
            abort();
        }
        for (int i = 0; i < pList->nItem; i++) {
            if (firstFields.count(OLIBCSzListGet(pList, i)) == 0) {
                abort();
            }
        }
    }
    OLIBCSzListFree(pList);

    // The cursor hands out sound records of the kinds asked for, then ends.
    pDb = ORVAGroupDBOpen();
    if (pDb == nullptr) {
        abort();
    }
    ORVAGROUP *pGroup = nullptr;
    for (int n = 0; n < 64 && ORVAGroupDBGetByCursor(pDb, &pGroup, mask, 0) == 0; n++) {
        if (pGroup == nullptr || pGroup->szName[0] == '\0' || firstFields.count(pGroup->szName) == 0) {
            abort();
        }
        if (namesUnderOtherKeys.count(pGroup->szName) == 0) {
            CheckNotHidden(pGroup->szName, pGroup->gid, mask);
        }
    }
    ORVAGroupFree(pGroup);
    ORVAGroupDBClose(pDb);
    return 0;
}

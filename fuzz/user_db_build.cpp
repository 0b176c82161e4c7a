// The account files as the user database cache is built from them and read
// back: "/etc/passwd", "/etc/shadow", "/etc/orvauser.conf", the smbpasswd
// file, "/etc/orvaappprivilege.conf", the [global] section of smb.conf and a
// domain/LDAP user list. Input: a selector byte, then the seven files, each
// ended by a form feed.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/bdb.h"
#include "orva/user.h"
#include "orva/wins.h"
#include "sdk/account/user/user_internal.h"

namespace {

const char *const kSuffixes[] = {".name.2661", ".misc.2661", ".shadow.2661",
                                 ".smb.2661",  ".uid.2661",  ".appprivilege.2661"};

std::vector<std::string> Lines(const std::string &s)
{
    std::vector<std::string> v;
    size_t off = 0;
    while (off < s.size()) {
        size_t lf = s.find('\n', off);
        size_t end = lf == std::string::npos ? s.size() : lf;
        v.emplace_back(s, off, end - off);
        off = end + 1;
    }
    return v;
}

std::string Join(char **rgField, int cField)
{
    std::string s;
    for (int i = 0; i < cField; i++) {
        s += (i == 0 ? "" : ":");
        s += rgField[i];
    }
    return s;
}

// A line taken apart must be that line again when joined: the fields are
// exactly its colon-separated pieces.
void CheckEntries(const std::string &passwd, const std::string &shadow)
{
    for (const std::string &line : Lines(passwd)) {
        std::string copy = orvafuzz::CText(line);
        UserIPasswdLine pw;
        if (UserDBPasswdUnpack(copy.data(), &pw) == 0 &&
            (Join(pw.rgField, 7) != orvafuzz::CText(line) || pw.rgField[0][0] == '\0')) {
            abort();
        }
    }
    for (const std::string &line : Lines(shadow)) {
        std::string copy = orvafuzz::CText(line);
        UserIShadowLine sp;
        if (UserDBShadowUnpack(copy.data(), &sp) == 0 && Join(sp.rgField, 9) != orvafuzz::CText(line)) {
            abort();
        }
        copy = orvafuzz::CText(line);
        char *rgField[4];
        if (UserISplitFields(copy.data(), rgField, 4) == 0 && Join(rgField, 4) != orvafuzz::CText(line)) {
            abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    orvafuzz::MakePrivateSettingsDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    const char *const rgPaths[] = {USER_PASSWD_PATH,   USER_SHADOW_PATH, USER_ORVAUSER_PATH, USER_SMBPASSWD_PATH,
                                   USER_APPPRIV_PATH,  ORVA_SMB_CONF,    ORVA_DOMAIN_USER_LIST};
    std::string rgText[7];
    for (int i = 0; i < 7; i++) {
        rgText[i] = in.Text('\f');
        orvafuzz::WriteWhole(rgPaths[i], rgText[i].data(), rgText[i].size());
    }
    // The list is read for a joined domain with the SMB service on, or for
    // a bound directory.
    std::string info = std::string((sel & 1) ? "runsamba=yes\n" : "") + ((sel & 2) ? "ldapbinded=yes\n" : "");
    orvafuzz::WriteWhole(USER_ORVAINFO_PATH, info.data(), info.size());
    orvafuzz::WriteWhole(ORVA_LDAP_USER_LIST, rgText[6].data(), rgText[6].size());

    CheckEntries(rgText[0], rgText[1]);

    char szDomain[16];
    memset(szDomain, 'Z', sizeof(szDomain));
    int fJoined = 7;
    int fRunSamba = 7;
    if (WINIQuery1(szDomain, sizeof(szDomain) - 4, &fJoined, &fRunSamba) == 0) {
        if (strnlen(szDomain, sizeof(szDomain) - 4) >= sizeof(szDomain) - 4 || (fJoined != 0 && fJoined != 1) ||
            (fRunSamba != 0 && fRunSamba != 1)) {
            abort();
        }
    } else if (fJoined != 7 || fRunSamba != 7 || szDomain[0] != 'Z') {
        abort();  // a failure leaves the outputs untouched
    }
    if (memcmp(szDomain + sizeof(szDomain) - 4, "ZZZZ", 4) != 0) {
        abort();
    }

    const std::string base = orvafuzz::ScratchDir() + "/u";
    for (const char *szSuffix : kSuffixes) {
        unlink((base + szSuffix).c_str());
    }
    ORVAUSERDB *pDb = nullptr;
    if (ORVAUserDBOpenFile(&pDb, base.c_str()) < 0) {
        return 0;
    }
    // Every name stored from the name file is found again under its key.
    for (const std::string &line : Lines(rgText[0])) {
        const std::string text = orvafuzz::CText(line);
        size_t colon = text.find(':');
        if (colon == std::string::npos || text[0] == '#') {
            continue;
        }
        char szKey[OLIB_BDB_KEY_NAME_SIZE];
        if (UserIKeyOfName(text.substr(0, colon).c_str(), szKey) < 0) {
            continue;
        }
        ORVAUSER *pUser = nullptr;
        if (ORVAUserDBGet(pDb, szKey, &pUser) == 0) {
            char szBack[OLIB_BDB_KEY_NAME_SIZE];
            if (UserIKeyOfName(pUser->szName, szBack) < 0 || strcmp(szBack, szKey) != 0) {
                abort();
            }
            ORVAUserFree(pUser);
        }
    }
    // A privilege line ended by a CR (and holding no other) gives ids without
    // it: the CR is the line end. Names on one line only: a later line wins.
    std::map<std::string, int> nameLines;
    std::vector<std::pair<std::string, std::string>> privLines;
    for (const std::string &line : Lines(rgText[4])) {
        const std::string text = orvafuzz::CText(line);
        if (text.empty() || text[0] == '#' || line.size() != text.size()) {
            continue;
        }
        const std::string name = text.substr(0, text.find(':'));
        char szKey[OLIB_BDB_KEY_NAME_SIZE];
        const std::string key = UserIKeyOfName(name.c_str(), szKey) < 0 ? std::string(1, '\0') : szKey;
        nameLines[key]++;
        privLines.emplace_back(key, text);
    }
    for (const auto &[key, text] : privLines) {
        if (key == std::string(1, '\0') || nameLines[key] != 1 || text.back() != '\r' ||
            text.find('\r') != text.size() - 1) {
            continue;
        }
        OLIBSZLIST *pslIds = OLIBCListDBGet1(pDb->pAppPrivilege, key.c_str(), 0);
        for (int i = 0; pslIds != nullptr && i < pslIds->nItem; i++) {
            if (strchr(pslIds->item[i], '\r') != nullptr) {
                abort();
            }
        }
        OLIBCSzListFree(pslIds);
    }
    // The domain-list stamp is 4 bytes or refused.
    std::string stamp = in.Rest().substr(0, 8);
    if (OLIBCBdbSet(pDb->pPWDName, "#ORVA@EXPIRE@TIME", 17, stamp.data(), stamp.size()) == 0) {
        void *pValue = nullptr;
        if ((WINIBdbExpireTimeGet(pDb->pPWDName, &pValue) == 0) != (stamp.size() == 4)) {
            abort();
        }
        OLIBCBdbFree(pValue);
    }
    ORVAUserDBClose(pDb);
    return 0;
}

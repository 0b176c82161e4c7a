// The LDAP client settings: DNs, the two keys of the daemon's settings file,
// and the sources of a database in the name-service order file.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "account_test_util.h"
#include "orva/ldap.h"

using namespace orvatest;
using namespace accounttest;

namespace {

void WriteNslcd(const std::string &text)
{
    MkdirP("/usr/orva/etc");
    WriteFile("/usr/orva/etc/nslcd.conf", text, 0644);
}

struct stat StatOf(const std::string &path)
{
    struct stat st = {};
    // EXPECT is used because ASSERT can't return from a function with a result. If stat fails, the
    // caller gets the zeroed struct.
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace

TEST(LDAPSettings, DomainNameOfADN)
{
    struct Case {
        const char *szDN;
        uint32_t cb;
        int ret;
        const char *szName;  // or the error
        uint32_t err;
    };
    // Only the dc parts count, whatever their case. They are lower-cased and joined with dots, so
    // uid=bob,ou=people,Dc=example,dc=com gives example.com. A DN without any dc part fails, and
    // so does one with a piece that has no "=". The size includes the NUL: abcde.fghi needs 11
    // bytes, and with 10 the call fails instead of cutting the name.
    const Case cases[] = {
        {"dc=Example,DC=COM", 64, 0, "example.com", 0},
        {"uid=bob,ou=people,Dc=example,dc=com", 64, 0, "example.com", 0},
        {"dc=example, dc=com", 64, 0, "example", 0},  // " dc" is another attribute
        {"ou=people,o=corp", 64, -1, nullptr, 0x4000},
        {"", 64, -1, nullptr, 0x4000},
        {"dc=a,people,dc=b", 64, -1, nullptr, 0x4000},
        {"dc=abcde,dc=fghi", 11, 0, "abcde.fghi", 0},  // ten characters and the NUL
        {"dc=abcde,dc=fghi", 10, -1, nullptr, 0xBF00},
        {"dc=abcdefghij", 11, 0, "abcdefghij", 0},
        {"dc=abcdefghij", 10, -1, nullptr, 0xBF00},
    };
    for (const Case &c : cases) {
        char szName[64] = "untouched";
        OLIBCErrSet(0);
        EXPECT_EQ(ORVALDAPDNDomainNameGet(c.szDN, szName, c.cb), c.ret) << c.szDN;
        if (c.ret == 0) {
            EXPECT_STREQ(szName, c.szName) << c.szDN;
        } else {
            EXPECT_EQ(OLIBCErrGet(), c.err) << c.szDN;
        }
    }
    char szDc[8];
    // Takes the first dc part only, lower-cased. "example" and its NUL fill the 8 bytes exactly.
    ASSERT_EQ(ORVALDAPDNDomainComponentGet("ou=x,DC=Example,dc=com", szDc, sizeof(szDc)), 0);
    EXPECT_STREQ(szDc, "example");
    EXPECT_EQ(ORVALDAPDNDomainComponentGet("ou=x", szDc, sizeof(szDc)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x4000u);

    char szAttr[8];
    char szVal[8];
    // The split is at the first "=", so a value may contain further ones.
    ASSERT_EQ(ORVALDAPRDNPairExtract("cn=a=b", szAttr, sizeof(szAttr), szVal, sizeof(szVal)), 0);
    EXPECT_STREQ(szAttr, "cn");
    EXPECT_STREQ(szVal, "a=b");
    // A null buffer of size 0 means that half isn't wanted. The other half is still filled.
    EXPECT_EQ(ORVALDAPRDNPairExtract("cn=x", nullptr, 0, szVal, 3), 0);
    EXPECT_STREQ(szVal, "x");
    EXPECT_EQ(ORVALDAPRDNPairExtract("cn", szAttr, sizeof(szAttr), nullptr, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x4000u);

    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    ASSERT_GE(OLIBCSzListPush(&pList, "first"), 0);
    // The result is the number of pieces added, not the length of the list. Empty pieces between
    // or around commas are skipped, so 2 are added after "first" and the list holds 3.
    EXPECT_EQ(ORVALDAPRDNListExtract(",dc=a,,dc=b,", &pList), 2);
    EXPECT_EQ(pList->nItem, 3);
    EXPECT_STREQ(OLIBCSzListGet(pList, 2), "dc=b");
    OLIBCSzListFree(pList);
}

TEST(LDAPSettings, BaseAndLoginSuffix)
{
    char szValue[128];
    // The commented line must not be taken for the setting. The tab and the blank after the key
    // are skipped, and the value keeps its case.
    WriteNslcd("# base dc=commented,dc=out\nuri ldapi://x\nbase\t dc=Example,dc=Com\n");
    ASSERT_EQ(ORVALDAPBaseDNGet(szValue, sizeof(szValue)), 0);
    EXPECT_STREQ(szValue, "dc=Example,dc=Com");
    // Without a login_suffix line the suffix is derived from the base DN, which is where the lower
    // case comes from.
    ASSERT_EQ(ORVALDAPLoginSuffixGet(szValue, sizeof(szValue)), 0);
    EXPECT_STREQ(szValue, "example.com");
    ASSERT_EQ(ORVALDAPDomainNameGet(szValue, sizeof(szValue)), 0);
    EXPECT_STREQ(szValue, "example.com");

    // Set: as written, not lower-cased.
    WriteNslcd("base dc=example,dc=com\nlogin_suffix Corp.Example\n");
    ASSERT_EQ(ORVALDAPLoginSuffixGet(szValue, sizeof(szValue)), 0);
    EXPECT_STREQ(szValue, "Corp.Example");

    // The key is matched as a prefix of the line.
    WriteNslcd("baseline x\n");
    EXPECT_EQ(ORVALDAPInfoGetFromConf("/usr/orva/etc/nslcd.conf", "base", szValue, sizeof(szValue)), 1);
    // "base" is cut from the front of "baseline x", and the rest of the line is the value.
    EXPECT_STREQ(szValue, "line x");

    WriteNslcd("uri ldapi://x\n");
    // The reader has three results: 1 for found, 0 for no such key, -1 for an error. The two
    // getters below turn a missing base into -1, as neither has anything to derive a value from.
    EXPECT_EQ(ORVALDAPInfoGetFromConf("/usr/orva/etc/nslcd.conf", "base", szValue, sizeof(szValue)), 0);
    EXPECT_EQ(ORVALDAPBaseDNGet(szValue, sizeof(szValue)), -1);
    EXPECT_EQ(ORVALDAPLoginSuffixGet(szValue, sizeof(szValue)), -1);

    const size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVALDAPInfoGetFromConf("/usr/orva/etc/nslcd.conf", "base", szValue, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVALDAPLoginSuffixGet(nullptr, 4), -1);
    EXPECT_TRUE(SyslogHas(mark, "ldap_info_get_from_conf:<digits> Invaild Argument (0 < cbVal)=[0]"));
    EXPECT_TRUE(SyslogHas(mark, "ldap_login_suffix_get:<digits> Invaild Argument (((void *)0) != szLoginSuffix)=[0]"));
}

TEST(LDAPSettings, NssSetAddsAndRemovesASource)
{
    // netgroup and gshadow end in the names that are set below and stand ahead of them. A search
    // for the bare word would change the wrong line.
    const std::string nss = "passwd: files\nnetgroup: nis\ngroup: files\ngshadow: files\nshadow: files\n";
    WriteFile("/etc/nsswitch.conf", nss, 0644);
    ASSERT_EQ(ORVALDAPNssSet("group", "ldap", 1), 0);
    ASSERT_EQ(ORVALDAPNssSet("shadow", "ldap", 1), 0);
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"),
              "passwd: files\nnetgroup: nis\ngroup: files ldap\ngshadow: files\nshadow: files ldap\n");

    // Already there: nothing written.
    SetMTime("/etc/nsswitch.conf", kT0);
    const ino_t ino = StatOf("/etc/nsswitch.conf").st_ino;
    ASSERT_EQ(ORVALDAPNssSet("group", "ldap", 1), 0);
    EXPECT_EQ(StatOf("/etc/nsswitch.conf").st_mtime, kT0);
    EXPECT_EQ(StatOf("/etc/nsswitch.conf").st_ino, ino);

    // Removing restores the lines.
    ASSERT_EQ(ORVALDAPNssSet("group", "ldap", 0), 0);
    ASSERT_EQ(ORVALDAPNssSet("shadow", "ldap", 0), 0);
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), nss);

    // A source right after the colon; a database without a line.
    WriteFile("/etc/nsswitch.conf", "group:ldap files\n", 0644);
    ASSERT_EQ(ORVALDAPNssSet("group", "ldap", 0), 0);
    // The source is found without a blank after the colon, and the line is left with a single
    // blank there.
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), "group: files\n");
    SetMTime("/etc/nsswitch.conf", kT0);
    // For a database without a line, adding and removing both succeed and change nothing. No line
    // is created.
    EXPECT_EQ(ORVALDAPNssSet("automount", "ldap", 1), 0);
    EXPECT_EQ(ORVALDAPNssSet("automount", "files", 0), 0);
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), "group: files\n");
    EXPECT_EQ(StatOf("/etc/nsswitch.conf").st_mtime, kT0);

    // An empty source would match every line and cut a blank; a line break
    // would add a line of its own; a blank at the end is lost from the line,
    // so the add and the removal would disagree.
    for (const char *szService : {"", "ldap\nhosts: evil", "files ", "ldap\r", "a b"}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVALDAPNssSet("group", szService, 0), -1) << szService;
        EXPECT_EQ(ORVALDAPNssSet("group", szService, 1), -1) << szService;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << szService;
    }
    // None of the refused calls has touched the file.
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), "group: files\n");
}

TEST(LDAPSettings, NssSetRestoresTheFactoryFile)
{
    MkdirP("/etc.defaults");
    WriteFile("/etc.defaults/nsswitch.conf", "passwd: files\ngroup: files\n", 0644);
    unlink("/etc/nsswitch.conf");
    const size_t mark = SyslogMark();
    // The factory file is copied into place first, and the source is then added to the copy. The
    // factory file itself must keep its text, or a later restore would bring winbind back.
    ASSERT_EQ(ORVALDAPNssSet("group", "winbind", 1), 0);
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), "passwd: files\ngroup: files winbind\n");
    EXPECT_EQ(ReadFile("/etc.defaults/nsswitch.conf"), "passwd: files\ngroup: files\n");
    EXPECT_TRUE(SyslogHas(mark, "ldap_nss_set:<digits> File /etc/nsswitch.conf is not found, trying to copy from "
                                "/etc.defaults/nsswitch.conf"));

    unlink("/etc/nsswitch.conf");
    unlink("/etc.defaults/nsswitch.conf");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVALDAPNssSet("group", "winbind", 1), -1);
    // With neither file there the call fails with 0x0700 and doesn't create an empty file.
    EXPECT_EQ(OLIBCErrGet(), 0x0700u);
    EXPECT_TRUE(SyslogHas(mark, "ldap_nss_set:<digits> File /etc.defaults/nsswitch.conf is not found"));
    EXPECT_FALSE(FileExists("/etc/nsswitch.conf"));
}

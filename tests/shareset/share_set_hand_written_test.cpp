// smb.conf as administrators and Samba's own tools leave it: comment and
// continued lines in a share, user lists written "alice, bob" and names
// holding a blank. A change of another share dumps every share, so each must
// come through it whole, and Samba must read the names as they are stored.
#include <unistd.h>

#include <string>
#include <vector>

#include "account/account_test_util.h"
#include "orva/error.h"
#include "orva/share_set.h"
#include "shareset/share_set_test_util.h"

using namespace sharesettest;
using orvatest::MkdirP;
using orvatest::ReadFile;

namespace {

// The standard users, with "john smith" and "john" beside them.
void LayUsersWithABlank()
{
    std::vector<orvatest::AccountUser> users = accounttest::StdUsers();
    orvatest::AccountUser john;
    john.name = "john";
    john.uid = 1028;
    orvatest::AccountUser johnSmith;
    johnSmith.name = "john smith";
    johnSmith.uid = 1029;
    users.push_back(john);
    users.push_back(johnSmith);
    accounttest::SetUpAccounts(users);
    accounttest::RemoveLiveSet();
}

World LayShares(const std::string &sections)
{
    World w = LayWorld(sections);
    // The account files' set-up writes an smb.conf of its own.
    LayUsersWithABlank();
    sharetest::WriteSmbConf(std::string(kGlobal) + sections);
    for (const char *sz : {"/volume1/fin", "/volume1/b", "/volume1/other"}) {
        MkdirP(sz);
    }
    return w;
}

// A row's shares over the world LayShares laid once: smb.conf anew and no
// share database, as LayShares leaves them; the rows' changes touch nothing
// else the next row reads.
void RelayShares(const std::string &sections)
{
    sharetest::WriteSmbConf(std::string(kGlobal) + sections);
    unlink(ORVA_SHAREDB_PATH);
}

// A change of another share: only its comment.
void ChangeOther()
{
    ORVASHARE rec = Record("other", "/volume1/other", 0, "new words");
    ASSERT_EQ(ORVAShareSet("other", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
}

// The lines of a section of smb.conf, its header included; "" when missing.
std::string SectionText(const std::string &conf, const std::string &name)
{
    const size_t start = conf.find("[" + name + "]\n");
    if (start == std::string::npos) {
        return "";
    }
    const size_t end = conf.find("\n[", start);
    return conf.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// [fin] as the dump writes it: read-only, hidden, read list alice.
std::string FinDump(const std::string &comment)
{
    return sharetest::DumpSection({.name = "fin",
                                   .validUsers = "nobody,alice,nobody",
                                   .comment = comment,
                                   .path = "/volume1/fin",
                                   .browseable = "no",
                                   .readList = "nobody,alice,nobody"});
}

}  // namespace

namespace {

struct FinLayout {
    const char *szName;
    std::string fin;  // [fin]'s lines
    const char *szComment;
};

const std::string kFinKeys = "\tguest ok = yes\n\twriteable = no\n\tread list = alice\n";

// Each layout of [fin] through a change of [other]: fin comes through whole,
// as the dump writes it and as Samba reads it.
void ExpectFinKept(const std::vector<FinLayout> &layouts)
{
    const World w = LayShares("");
    for (const FinLayout &c : layouts) {
        SCOPED_TRACE(c.szName);
        RelayShares("[fin]\n" + c.fin + "[other]\n\tpath=/volume1/other\n\tguest ok=yes\n\twriteable=yes\n");
        ChangeOther();
        ORVASHARE *pFin = nullptr;
        if (ORVAShareGet("fin", &pFin) == 0) {
            EXPECT_STREQ(pFin->szPath, "/volume1/fin");
            EXPECT_STREQ(pFin->szComment, c.szComment);
            EXPECT_STREQ(pFin->szReadList, "alice");
            EXPECT_EQ(pFin->browseable, 0);
            EXPECT_EQ(pFin->fType, ORVA_SHARE_FTYPE_RO);
            ORVAShareFree(pFin);
        } else {
            ADD_FAILURE() << "fin is gone";
        }
        const std::string conf = ReadFile(sharetest::kSmbConf);
        EXPECT_EQ(SectionText(conf, "fin"), FinDump(c.szComment)) << conf;
        EXPECT_NE(SectionText(conf, "other").find("\tcomment=\"new words\"\n"), std::string::npos) << conf;
        sharetest::ExpectTestparm({{"fin", {"/volume1/fin", "Yes", "Yes"}}, {"other", {"/volume1/other", "Yes", "No"}}});
    }
}

}  // namespace

TEST(ShareSetHandWritten, CommentAndContinuedLinesKeepTheShare)
{
    ExpectFinKept({
        {"plain", "\tpath = /volume1/fin\n\tcomment = finance\n\tbrowseable = no\n" + kFinKeys, "finance"},
        {"# comment",
         "\tpath = /volume1/fin\n\t# finance team only\n\tcomment = finance\n\tbrowseable = no\n" + kFinKeys,
         "finance"},
        {"; comment", "\tpath = /volume1/fin\n  ; keep read-only\n\tcomment = finance\n\tbrowseable = no\n" + kFinKeys,
         "finance"},
    });
}

TEST(ShareSetHandWritten, ContinuedLinesEndWhereSambaEndsThem)
{
    ExpectFinKept({
        {"continued", "\tpath = /volume1/fin\n\tcomment = finance \\\n\t\tteam\n\tbrowseable = no\n" + kFinKeys,
         "finance team"},
        {"continued without a blank before the backslash",
         "\tpath = /volume1/fin\n\tcomment = finance\\\n  team\n\tbrowseable = no\n" + kFinKeys, "finance team"},
        // Samba never continues a comment: the next line is a key.
        {"comment ending in a backslash",
         "\tpath = /volume1/fin\n\tcomment = finance\n\t# was shown \\\n\tbrowseable = no\n" + kFinKeys, "finance"},
        // A header ends a continued line: [other] after it stays a share.
        {"continued up to a header",
         "\tpath = /volume1/fin\n\tbrowseable = no\n" + kFinKeys + "\tcomment = finance\\\n", "finance"},
    });
}

TEST(ShareSetHandWritten, ListNamesAfterBlanksAndInQuotesStay)
{
    struct Case {
        const char *szList;     // as written in each of the three keys
        const char *szStored;   // as read back
        const char *szWritten;  // as the dump writes it
    } const cases[] = {
        {"alice,bob", "alice,bob", "nobody,alice,bob,nobody"},
        {"alice, bob", "alice,bob", "nobody,alice,bob,nobody"},
        {"alice , bob", "alice,bob", "nobody,alice,bob,nobody"},
        {"\"john smith\", @staff", "john smith,@staff", "nobody,\"john smith\",@staff,nobody"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szList);
        const std::string list = c.szList;
        const World w = LayShares("[fin]\n\tpath = /volume1/fin\n\tguest ok = yes\n\twriteable = no\n\tread list = " +
                                  list + "\n\twrite list = " + list + "\n\tinvalid users = " + list + "\n" +
                                  Section("other", "/volume1/other"));
        ChangeOther();
        ORVASHARE *pFin = nullptr;
        if (ORVAShareGet("fin", &pFin) == 0) {
            EXPECT_STREQ(pFin->szReadList, c.szStored);
            EXPECT_STREQ(pFin->szWriteList, c.szStored);
            EXPECT_STREQ(pFin->szInvalidUsers, c.szStored);
            ORVAShareFree(pFin);
        } else {
            ADD_FAILURE() << "fin is gone";
        }
        const std::string fin = SectionText(ReadFile(sharetest::kSmbConf), "fin");
        for (const char *szKey : {"read list", "write list", "invalid users"}) {
            EXPECT_NE(fin.find("\t" + std::string(szKey) + "=" + c.szWritten + "\n"), std::string::npos)
                << szKey << "\n"
                << fin;
        }
    }
}

TEST(ShareSetHandWritten, NameHoldingABlankIsOneNameForSamba)
{
    const World w = LayShares(Section("b", "/volume1/b") + Section("other", "/volume1/other"));
    ORVASHARE rec = Record("b", "/volume1/b");
    rec.szWriteList = const_cast<char *>("john smith,john");
    rec.szReadList = const_cast<char *>("john,john smith");
    rec.szInvalidUsers = const_cast<char *>("john smith,john");
    ASSERT_EQ(ORVAShareSet("b", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    auto expectB = [](const char *szWhen) {
        SCOPED_TRACE(szWhen);
        const std::string b = SectionText(ReadFile(sharetest::kSmbConf), "b");
        EXPECT_NE(b.find("\tinvalid users=nobody,\"john smith\",john,nobody\n"), std::string::npos) << b;
        EXPECT_NE(b.find("\tread list=nobody,john,\"john smith\",nobody\n"), std::string::npos) << b;
        EXPECT_NE(b.find("\twrite list=nobody,\"john smith\",john,nobody\n"), std::string::npos) << b;
        // Read back from smb.conf itself, not from the database.
        ASSERT_EQ(unlink(ORVA_SHAREDB_PATH), 0);
        ORVASHARE *pB = nullptr;
        ASSERT_EQ(ORVAShareGet("b", &pB), 0);
        EXPECT_STREQ(pB->szWriteList, "john smith,john");
        EXPECT_STREQ(pB->szReadList, "john,john smith");
        EXPECT_STREQ(pB->szInvalidUsers, "john smith,john");
        ORVAShareFree(pB);
        if (!sharetest::TestparmAvailable()) {
            GTEST_SKIP() << "testparm (samba-common-bin) is not installed";
        }
        sharetest::TestparmKeys all;
        sharetest::Testparm(sharetest::kSmbConf, &all);
        auto &keys = all["b"];
        EXPECT_EQ(keys["write list"], "nobody \"john smith\" john nobody");
        EXPECT_EQ(keys["read list"], "nobody john \"john smith\" nobody");
        EXPECT_EQ(keys["invalid users"], "nobody \"john smith\" john nobody");
        EXPECT_TRUE(keys["valid users"] == "nobody john \"john smith\" nobody" ||
                    keys["valid users"] == "nobody \"john smith\" john nobody")
            << keys["valid users"];
    };
    expectB("set");
    ChangeOther();
    expectB("after a change of another share");
}

TEST(ShareSetHandWritten, HostileNamesStayInTheirList)
{
    struct Case {
        const char *szList;
        const char *szLine;  // the write list line, nullptr: refused
    } const cases[] = {
        {"john smith\n[evil]\n\tpath=/", nullptr},
        {"john smith\r\n\tguest ok=no", nullptr},
        {"\"john smith\"\r[evil]", nullptr},
        {"john smith\" ,guest ok=no", "\twrite list=nobody,john smith\" ,\"guest ok=no\",nobody\n"},
        {"john smith\\", "\twrite list=nobody,\"john smith\\\",nobody\n"},
        {"\\,john smith", "\twrite list=nobody,\\,\"john smith\",nobody\n"},
        {"a;b", "\twrite list=nobody,\"a;b\",nobody\n"},
    };
    const World w = LayShares("");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szList);
        RelayShares(Section("b", "/volume1/b") + Section("other", "/volume1/other"));
        const std::string before = ReadFile(sharetest::kSmbConf);
        ORVASHARE rec = Record("b", "/volume1/b");
        rec.szWriteList = const_cast<char *>(c.szList);
        if (c.szLine == nullptr) {
            EXPECT_EQ(ORVAShareSet("b", &rec, nullptr), -1);
            EXPECT_EQ(ReadFile(sharetest::kSmbConf), before);
            continue;
        }
        if (ORVAShareSet("b", &rec, nullptr) != 0) {
            ADD_FAILURE() << "refused: " << std::hex << OLIBCErrGet();
            continue;
        }
        const std::string b = SectionText(ReadFile(sharetest::kSmbConf), "b");
        EXPECT_NE(b.find(c.szLine), std::string::npos) << b;
        EXPECT_NE(b.find(c.szLine + std::string("\twriteable=yes\n")), std::string::npos) << b;
        // Samba too reads every key of [b] after the list, and no other share.
        sharetest::ExpectTestparm({{"b", {"/volume1/b", "Yes", "No"}}, {"other", {"/volume1/other", "Yes", "No"}}});
    }
}

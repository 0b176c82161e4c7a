// Samba reads as global the settings above the first header and those of
// every section it names global, however the header is spelt. The writers of
// smb.conf's [global] (the admin step, a join and a leave, and the writer
// itself) on such files: testparm reads each setting as the call meant, or
// the call fails with the file as it was.
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/domain.h"
#include "orva/domain_join.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/group_set.h"
#include "sandbox/domain_harness.h"
#include "sandbox/harness.h"
#include "share/share_test_util.h"

using orvatest::ReadFile;
using orvatest::TestparmGlobals;
using orvatest::WriteFile;

namespace {

// The [global] the appliance reads (an NT4 member), and settings of the same
// keys where Samba reads them too.
const std::string kBase = "\tworkgroup = CORP\n\tsecurity = domain\n";
const std::string kOther =
    "\tadmin users = @evil\n\tpassword server = evil-dc\n\tclient ldap sasl wrapping = plain\n"
    "\trealm = EVIL.TEST\n\tworkgroup = EVIL\n";
const std::string kDocs = "[docs]\n\tpath = /volume1/docs\n";
const char kExtra[] = "/usr/orva/etc/smb.extra.conf";

struct Call {
    const char *szWhat;
    int (*run)();
    int ok;                         // the call's success
    std::string meant;              // [global] as the call means it
    std::vector<std::string> keys;  // those it sets or removes
};

int Join(uint32_t mode, const char *szName, const char *szServers, int fSign)
{
    std::string name = szName;
    ORVAWINJOININFO info{};
    info.dwMode = mode;
    info.szName = name.data();
    snprintf(info.szPasswordServer, sizeof(info.szPasswordServer), "%s", szServers);
    return ErrWINISmbConfModify1(&info, 0, fSign);
}

int JoinNt4()
{
    return Join(1, "NEWDOM", "pdc1", 1);
}

int Leave()
{
    return Join(0, "HOME", "", 0);
}

int SetDirectly()
{
    const char *const keys[] = {"admin users", "password server"};
    const char *const values[] = {"@CORP\\Domain Admins", nullptr};
    return ORVAWinSmbConfGlobalSet(keys, values, 2);
}

enum Result { kAll, kWriterOnly, kNone };  // the calls that succeed

struct Layout {
    const char *szWhat;
    std::string conf;
    Result result;
};

const std::vector<Call> &Calls()
{
    static const std::vector<Call> calls = {
        {"admin step",
         ORVAGroupAddDomainAdminGroup,
         0,
         "admin users=@CORP\\Enterprise Admins,@CORP\\Domain Admins\n",
         {"admin users"}},
        {"join",
         JoinNt4,
         0,
         "security=domain\nrealm=*\nworkgroup=NEWDOM\npassword server=pdc1\nclient ldap sasl wrapping=sign\n",
         {"security", "realm", "workgroup", "password server", "client ldap sasl wrapping"}},
        {"leave",
         Leave,
         0,
         "security=user\nworkgroup=HOME\n",
         {"security", "workgroup", "password server", "client ldap sasl wrapping"}},
        {"writer", SetDirectly, 1, "admin users=@CORP\\Domain Admins\n", {"admin users", "password server"}},
    };
    return calls;
}

// Each layout through each call: testparm reads the layout's "@evil" before
// the call, and after it every key the call sets as the call means it, or
// the call fails with the file as it was.
void EachCallAsSambaReads(const std::vector<Layout> &layouts)
{
    if (access("/usr/bin/testparm", X_OK) != 0) {
        GTEST_SKIP() << "testparm (samba-common-bin) is not installed";
    }
    const std::vector<Call> &calls = Calls();
    // The calls' meanings as testparm reads them, two calls of disjoint keys
    // (or of the same meaning for a shared one) to a file.
    std::vector<std::map<std::string, std::string>> meant;
    for (size_t first : {0u, 2u}) {
        WriteFile("/tmp/meant.conf", "[global]\n" + calls[first].meant + calls[first + 1].meant, 0644);
        meant.push_back(TestparmGlobals("/tmp/meant.conf"));
        ASSERT_FALSE(meant.back().empty());
        meant.push_back(meant.back());
    }
    sharetest::WriteDefaults();
    WriteFile(kExtra, "[global]\n" + kOther, 0644);
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.szWhat);
        if (layout.conf.find("@evil") != std::string::npos) {
            WriteFile("/tmp/before.conf", layout.conf, 0644);
            EXPECT_EQ(TestparmGlobals("/tmp/before.conf")["admin users"], "@evil");
        }
        for (size_t c = 0; c < calls.size(); c++) {
            const Call &call = calls[c];
            SCOPED_TRACE(call.szWhat);
            sharetest::WriteSmbConf(layout.conf);
            const bool fOk = layout.result == kAll || (layout.result == kWriterOnly && c + 1 == calls.size());
            const int ret = call.run();
            const std::string after = ReadFile(sharetest::kSmbConf);
            if (!fOk) {
                EXPECT_EQ(ret, -1);
                EXPECT_EQ(after, layout.conf);
                continue;
            }
            EXPECT_EQ(ret, call.ok) << after;
            std::map<std::string, std::string> got = TestparmGlobals(sharetest::kSmbConf);
            for (const std::string &key : call.keys) {
                EXPECT_EQ(got[key], meant[c][key]) << key << "\n" << after;
            }
            EXPECT_NE(after.find(kDocs), std::string::npos) << after;
        }
    }
}

}  // namespace

// The layouts are dealt to three cases, each a few seconds of testparm runs.
TEST(SmbConfGlobal, EachCallAsSambaReadsGlobal)
{
    EachCallAsSambaReads({
        {"[global] as the appliance writes it", "[global]\n" + kBase + kDocs, kAll},
        {"a second [Global]", "[global]\n" + kBase + kDocs + "[Global]\n" + kOther, kAll},
        {"a second [globals]", "[global]\n" + kBase + kDocs + "[globals]\n" + kOther, kAll},
        {"a second [ global ]", "[global]\n" + kBase + kDocs + "[ global ]\n" + kOther, kAll},
        {"a second [global] ; main", "[global]\n" + kBase + kDocs + "[global] ; main\n" + kOther, kAll},
    });
}

TEST(SmbConfGlobal, EachCallAsSambaReadsGlobalElsewhereOrNowhere)
{
    EachCallAsSambaReads({
        {"settings above the first header", kOther + "[global]\n" + kBase + kDocs, kAll},
        {"names running on",
         "[global]\n" + kBase + "\tadmin \\\n\t\tusers = @evil\n\tpassword \\\n server = x\n" + kDocs, kAll},
        // The appliance's own readers find no [global]: the writer adds one.
        {"only [Global]", "[Global]\n" + kBase + kOther + kDocs, kWriterOnly},
        {"only [globals]", "[globals]\n" + kBase + kOther + kDocs, kWriterOnly},
        {"only [ global ]", "[ global ]\n" + kBase + kOther + kDocs, kWriterOnly},
        {"only [global] ; main", "[global] ; main\n" + kBase + kOther + kDocs, kWriterOnly},
        {"no global part", kDocs, kWriterOnly},
        // Global settings Samba takes from where the writer does not look.
        {"a header running on", "[global]\n" + kBase + "[Global] \\\n" + kDocs + kOther, kNone},
        {"a header's name running on", "[global]\n" + kBase + kDocs + "[glo\\\nbal]\n" + kOther, kNone},
        {"a line starting with \\", "[global]\n" + kBase + kDocs + " \\\n[Global]\n" + kOther, kNone},
        {"a header without ]", "[global]\n" + kBase + kDocs + "[docs\n", kNone},
        {"an include", "[global]\n" + kBase + kDocs + "\tinclude = " + kExtra + "\n", kNone},
        {"a config backend", "[global]\n" + kBase + "\tconfig backend = registry\n" + kDocs, kNone},
    });
}

// Form feed and vertical tab are blanks to Samba as a space is.
TEST(SmbConfGlobal, EachCallAsSambaReadsFormFeedAndVerticalTab)
{
    EachCallAsSambaReads({
        {"a second \\f[global]", "[global]\n" + kBase + kDocs + "\f[global]\n" + kOther, kAll},
        {"a second \\v[global]", "[global]\n" + kBase + kDocs + "\v[global]\n" + kOther, kAll},
        {"a \\f comment ending in \\", "[global]\n" + kBase + "\f# note \\\n\tadmin users = @evil\n" + kDocs, kAll},
        {"a \\v comment ending in \\", "[global]\n" + kBase + "\v; note \\\n\tadmin users = @evil\n" + kDocs, kAll},
        {"a line starting with \\f\\", "[global]\n" + kBase + kDocs + "\f\\\n[Global]\n" + kOther, kNone},
        {"a line starting with \\v\\", "[global]\n" + kBase + kDocs + "\v\\\n[Global]\n" + kOther, kNone},
    });
}

// A file as people write it: the one setting changed takes the place of its
// line, every other line (comments, blanks, spacing, the shares) stays byte
// for byte, and testparm reads the new value.
TEST(SmbConfGlobal, WriterChangesOneLineOfAFileAsWritten)
{
    if (access("/usr/bin/testparm", X_OK) != 0) {
        GTEST_SKIP() << "testparm (samba-common-bin) is not installed";
    }
    const std::string head = "# Samba settings\n[global]\n   ; the domain\n    Workgroup = CORP\n";
    const std::string tail = "\n\tsecurity = user\n" + kDocs + "\tread only = no\n";
    sharetest::WriteSmbConf(head + "    Server String = NAS %v\n" + tail);
    const char *const keys[] = {"server string"};
    const char *const values[] = {"Files of %h"};
    ASSERT_EQ(ORVAWinSmbConfGlobalSet(keys, values, 1), 1);
    EXPECT_EQ(ReadFile(sharetest::kSmbConf), head + "\tserver string=Files of %h\n" + tail);
    std::map<std::string, std::string> got = TestparmGlobals(sharetest::kSmbConf);
    EXPECT_EQ(got["server string"], "Files of %h");
    EXPECT_EQ(got["workgroup"], "CORP");
}

// A key Samba would not read back as that setting, or a value that would
// spill onto a line of its own, is refused before anything is written, even
// beside a good key of the same call. Samba passes over every blank at a
// line's start, vertical tab and form feed too.
TEST(SmbConfGlobal, WriterRefusesWhatSambaWouldReadOtherwise)
{
    const std::string conf = "[global]\n\tworkgroup = CORP\n" + kDocs;
    const struct {
        const char *szKey;
        const char *szValue;
    } cases[] = {
        {"", "x"},
        {" ", "x"},
        {"[docs]", "x"},
        {" [docs]", "x"},
        {"\t[docs]", "x"},
        {"\v[docs]", "x"},
        {"\f[docs]", "x"},
        {"\v[\xe4" "a/etc]", "\t=*@evil"},
        {"#admin users", "x"},
        {"\v; admin users", "x"},
        {"\f#admin users", "x"},
        {"\\admin users", "x"},
        {"\v\\admin users", "x"},
        {"admin users\v", "x"},
        {"admin users=@evil", "x"},
        {"admin\nusers", "x"},
        {"admin\rusers", "x"},
        {"admin users", "@evil\n[docs]"},
        {"admin users", "@evil\r"},
        {"admin users", "@evil \\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.szKey)) + " = " + testing::PrintToString(std::string(c.szValue)));
        sharetest::WriteSmbConf(conf);
        const char *const keys[] = {"realm", c.szKey};
        const char *const values[] = {"CORP.TEST", c.szValue};
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAWinSmbConfGlobalSet(keys, values, 2), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
    }
}

// The refresh of the domain part of the group and user databases from the
// fetched lists.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "group_test_util.h"
#include "sandbox/domain_harness.h"

using namespace orvatest;

namespace {

const char kMarker[] = "/tmp/after_refresh";

struct Kind {
    const char *szName;
    int (*pfnRefresh)(int);
    const char *szList;
    const char *szPidFile;
    const char *szSrc;    // the refresh's source, as logged
    const char *szKind;   // "user" or "group", as logged
    const char *szWbinfoOpt;
};

const Kind kKinds[] = {
    {"groups", ORVAGroupDBDomainRebuild, "/usr/orva/etc/private/domain_group", "/tmp/domain_group.pid",
     "group_db_domain_rebuild", "group", "-g"},
    {"users", ORVAUserDBDomainRebuild, "/usr/orva/etc/private/domain_user", "/tmp/domain_user.pid",
     "user_db_domain_rebuild", "user", "-u"},
};

// Local accounts and groups, an ADS member with SMB on, both databases built.
void SetUpMember()
{
    grouptest::SetUpGroups();
    for (int i = 0; i < 6; i++) {
        unlink(UserDBPath(ORVA_USERDB_BASE, i).c_str());
    }
    WriteDomainMember(DomainMember());
    unlink(kMarker);
    ORVAGROUPDB *pGroups = ORVAGroupDBOpen();
    ASSERT_NE(pGroups, nullptr);
    ORVAGroupDBClose(pGroups);
    ORVAUSERDB *pUsers = ORVAUserDBOpen();
    ASSERT_NE(pUsers, nullptr);
    ORVAUserDBClose(pUsers);
}

// Whether the live database of the kind holds the domain name (upper case).
bool Holds(const Kind &kind, const std::string &upperName)
{
    if (std::string(kind.szKind) == "group") {
        ORVAGROUPDB *pDb = ORVAGroupDBOpen();
        EXPECT_NE(pDb, nullptr);
        if (pDb == nullptr) {
            return false;
        }
        const int ret = ORVAGroupDBCheckExists(pDb, upperName.c_str(), upperName.size(), nullptr, 0);
        ORVAGroupDBClose(pDb);
        return ret == 1;
    }
    const auto records = ReadCacheRecords(UserDBPath(ORVA_USERDB_BASE, 0), false);
    return records.count(Z(upperName)) == 1;
}

// Runs the refresh; the code after it appends this process's id to the
// marker file, and a process other than the test's would end there.
int RefreshAndMark(const Kind &kind, int fForce)
{
    const pid_t pidSelf = getpid();
    const int ret = kind.pfnRefresh(fForce);
    const std::string line = std::to_string(getpid()) + "\n";
    const int fd = open(kMarker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!write(fd, line.data(), line.size());
        close(fd);
    }
    if (getpid() != pidSelf) {
        _exit(7);
    }
    return ret;
}

}  // namespace

TEST(DomainRefresh, FreshListMatchingItsSyncTimeRunsNothing)
{
    for (const Kind &kind : kKinds) {
        MkdirP("/usr/orva/etc/private", 0700);
        WriteFile(kind.szList, "WG\\old:\n", 0644);
        SetMTime(kind.szList, time(nullptr) - 10);
        SetUpMember();  // the databases take the list's time
        InstallDomainTool("net", "exit 1");
        InstallDomainTool("wbinfo", "exit 1");
        EXPECT_EQ(RefreshAndMark(kind, 0), 0) << kind.szName;
        EXPECT_TRUE(FakeProgramCalls("/usr/orva/bin/net").empty()) << kind.szName;
        EXPECT_TRUE(FakeProgramCalls("/usr/orva/bin/wbinfo").empty()) << kind.szName;
        EXPECT_FALSE(FileExists(kind.szPidFile)) << kind.szName;
        EXPECT_TRUE(Holds(kind, "WG\\OLD")) << kind.szName;
    }
}

TEST(DomainRefresh, ForcedRefreshRebuildsInTheFetchingChildOnly)
{
    for (const Kind &kind : kKinds) {
        SetUpMember();
        unlink(kind.szList);
        InstallDomainTool("net", "exit 1");
        // Slow enough that the caller is done before the list arrives.
        InstallDomainTool("wbinfo", "printf 'WG\\\\newname:\\n'", 300);
        const size_t mark = SyslogMark();
        EXPECT_EQ(RefreshAndMark(kind, 1), 0) << kind.szName;
        EXPECT_EQ(ReapFetch(kind.szPidFile), 0) << kind.szName;
        EXPECT_EQ(FakeProgramCalls("/usr/orva/bin/wbinfo").size(), 1u) << kind.szName;
        EXPECT_EQ(ReadFile(kind.szList), "WG\\newname:\n") << kind.szName;
        EXPECT_TRUE(Holds(kind, "WG\\NEWNAME")) << kind.szName;
        // The code after the call ran once, in the test's own process.
        EXPECT_EQ(ReadFile(kMarker), std::to_string(getpid()) + "\n") << kind.szName;
        EXPECT_TRUE(SyslogHas(mark, std::string(kind.szSrc) + ":<digits> /usr/orva/etc/private/domain_" +
                                        kind.szKind + " not ready, skip rebuilding domain " + kind.szKind + " db."))
            << kind.szName;
        EXPECT_TRUE(SyslogHas(mark, std::string(kind.szSrc) + ":<digits> domain " + kind.szKind +
                                        " rebuild successful"))
            << kind.szName;
    }
}

TEST(DomainRefresh, FailedFetchUsesTheOldListOrFails)
{
    for (const Kind &kind : kKinds) {
        for (const bool fOld : {true, false}) {
            SetUpMember();
            unlink(kind.szList);
            if (fOld) {
                WriteFile(kind.szList, "WG\\old:\n", 0644);
            }
            InstallDomainTool("net", "exit 1");
            InstallDomainTool("wbinfo", "exit 1");
            const size_t mark = SyslogMark();
            // The caller goes on with the list as it stands.
            EXPECT_EQ(RefreshAndMark(kind, 1), fOld ? 1 : 0) << kind.szName;
            EXPECT_EQ(ReapFetch(kind.szPidFile), fOld ? 0 : 1) << kind.szName;
            const std::string text = std::string(kind.szSrc) + ":<digits> ORVAWinGetDomainUG(domain " + kind.szKind +
                                     ") failed" + (fOld ? ", using old data" : ".");
            EXPECT_TRUE(SyslogHas(mark, text)) << text;
            EXPECT_EQ(ReadFile(kMarker), std::to_string(getpid()) + "\n") << kind.szName;
            if (fOld) {
                EXPECT_EQ(ReadFile(kind.szList), "WG\\old:\n");
            } else {
                EXPECT_FALSE(FileExists(kind.szList));
            }
        }
    }
}

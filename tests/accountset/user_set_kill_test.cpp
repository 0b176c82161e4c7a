// A process running user sets killed at any moment: the account files stay
// whole and the next open of the user database agrees with them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accountset/user_set_test_util.h"

using orvatest::ReadFile;
using namespace usersettest;

namespace {

// Names of a colon-separated file whose lines have the given field count;
// a line of another form fails the test.
std::set<std::string> Names(const std::string &path, size_t cFields)
{
    std::set<std::string> names;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t c = static_cast<size_t>(std::count(line.begin(), line.end(), ':')) + 1;
        EXPECT_EQ(c, cFields) << path << ": " << line;
        names.insert(line.substr(0, line.find(':')));
    }
    return names;
}

}  // namespace

TEST(UserSetKill, AccountFilesStayWholeAndTheNextOpenAgrees)
{
    std::mt19937 rng(63);
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        SetUpUserSet();
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0;; i++) {
                const bool fOdd = (i % 2) == 1;
                ORVAUSER *pFrom = StoredUser(fOdd ? "alicia" : "alice");
                ORVAUSER *pBob = StoredUser("bob");
                if (pFrom == nullptr || pBob == nullptr) {
                    _exit(3);
                }
                ORVAUSER *pTo = NewUser(fOdd ? "alice" : "alicia", pFrom->uid, pFrom->szPassword);
                ORVAUserFree(pFrom);
                const std::string desc = "round " + std::to_string(i);
                ORVAUSER *pBobNew = NewUser("bob", pBob->uid, pBob->szPassword, -1, desc.c_str());
                ORVAUserFree(pBob);
                const std::string added = "user" + std::to_string(i);
                Set({{fOdd ? "alicia" : "alice", pTo}, {"bob", pBobNew}, {nullptr, NewUser(added.c_str())}});
            }
        }
        std::uniform_int_distribution<int> delay(300, 2500);
        usleep(static_cast<useconds_t>(delay(rng)) * 1000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;

        const std::set<std::string> passwd = Names("/etc/passwd", 7);
        EXPECT_EQ(Names("/etc/shadow", 9), passwd);
        std::set<std::string> smb = Names("/usr/orva/etc/private/smbpasswd", 7);
        smb.insert("root");  // root has no SMB line
        EXPECT_EQ(smb, passwd);
        EXPECT_EQ(passwd.count("alice") + passwd.count("alicia"), 1u);
        // The next open: every user of the files, and only those.
        ORVALOCALUSERINFO *pList = nullptr;
        ASSERT_GE(ORVALocalUserInfoEnum(&pList), 0) << std::hex << OLIBCErrGet();
        std::set<std::string> listed;
        for (ORVALOCALUSERINFO *p = pList; p != nullptr; p = p->pNext) {
            listed.insert(p->szName);
        }
        ORVALocalUserInfoFree(&pList);
        EXPECT_EQ(listed, passwd);
        for (const std::string &name : passwd) {
            ORVAUSER *pUser = StoredUser(name.c_str());
            ASSERT_NE(pUser, nullptr) << name;
            // The description is the passwd line's fifth field.
            std::string line = LineOf("/etc/passwd", name);
            for (int i = 0; i < 4; i++) {
                line = line.substr(line.find(':') + 1);
            }
            EXPECT_EQ(line.substr(0, line.find(':')), pUser->szDescription) << name;
            ORVAUserFree(pUser);
        }
    }
}

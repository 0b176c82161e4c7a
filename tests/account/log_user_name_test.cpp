// The user name an event record carries.
#include <endian.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "account_test_util.h"
#include "orva/log.h"
#include "orva/log_user.h"

using namespace orvatest;
using namespace accounttest;

namespace {

void Prepare()
{
    ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0);
    ASSERT_EQ(unsetenv("USERNAME"), 0);
    AccountUser root;
    root.name = "root";
    root.uid = 0;
    root.gid = 0;
    AccountUser alice;
    alice.name = "alice";
    alice.uid = 1026;
    SetUpAccounts({root, alice});
    WriteFile("/lib/x86_64-linux-gnu/libnss_fixture.so.2", ReadFile(ORVA_TEST_NSS_FIXTURE), 0644);
    WriteFile("/etc/nsswitch.conf", "passwd: files fixture\ngroup: files fixture\nshadow: files fixture\n", 0644);
    WriteFile("/etc/nssfixture/passwd", "zoe:x:5003:100:zoe:/home/zoe:/bin/sh\n", 0644);
}

// The name ORVALogUserName gives with the effective uid set to uid (the real
// and saved uids stay root), or "!" when the child failed.
std::string NameAs(uid_t uid)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return "!";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (setresuid(static_cast<uid_t>(-1), uid, static_cast<uid_t>(-1)) != 0) {
            _exit(1);
        }
        const char *sz = ORVALogUserName();
        _exit(write(fds[1], sz, strlen(sz)) == static_cast<ssize_t>(strlen(sz)) ? 0 : 1);
    }
    close(fds[1]);
    std::string text;
    char buf[300];
    ssize_t cb;
    while ((cb = read(fds[0], buf, sizeof(buf))) > 0) {
        text.append(buf, static_cast<size_t>(cb));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "!";
}

}  // namespace

TEST(LogUserName, EffectiveUserOrEnvironment)
{
    Prepare();
    struct Case {
        uid_t uid;
        const char *szName;
    };
    const Case cases[] = {
        {0, "SYSTEM"},    // root is written as SYSTEM
        {1026, "alice"},  // a local user from the user database
        {5003, "zoe"},    // a uid only the name service knows
        {4242, ""},       // nobody's uid: empty
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NameAs(c.uid), c.szName) << c.uid;
    }
    ASSERT_EQ(setenv("USERNAME", "bob", 1), 0);
    EXPECT_EQ(NameAs(1026), "bob");
}

TEST(LogUserName, RecordCarriesTheNameAndKeepsTheError)
{
    Prepare();
    // The caller's error survives a failed lookup.
    OLIBCErrSetEx(0x1234, "caller", 7);
    ASSERT_EQ(NameAs(4242), "");
    const char *szName = ORVALogUserName();
    EXPECT_STREQ(szName, "SYSTEM");
    EXPECT_EQ(OLIBCErrGet(), 0x1234u);
    EXPECT_STREQ(OLIBCErrGetFile(), "caller");

    unsigned char *pRecord = nullptr;
    size_t cb = ORVALogRecordBuild(&pRecord, 1, 0x11800602, "a", "", "", "");
    ASSERT_GT(cb, 0u);
    uint16_t cbProg, cbUser;
    memcpy(&cbProg, pRecord + 8, 2);
    memcpy(&cbUser, pRecord + 10, 2);
    ASSERT_EQ(be16toh(cbUser), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(pRecord) + ORVA_LOG_RECORD_HEADER + be16toh(cbProg), 6), "SYSTEM");
    free(pRecord);
}

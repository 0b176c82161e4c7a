// Against Debian's rsync daemon and client on 127.0.0.1 in a private network
// namespace: whether the files written let the right accounts in.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "net/net_harness.h"
#include "netbkp_fixture.h"
#include "orva/netbkp.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace netbkptest;

namespace {

const char kRsync[] = "/usr/bin/rsync";

// The start script can return before the daemon listens, so this tries up to 100 times with a 50
// ms pause. Each try takes a new socket, since one whose connect failed can't be relied on for
// another.
bool DaemonAnswers()
{
    for (int i = 0; i < 100; i++) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(873);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool fOk = connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0;
        close(fd);
        if (fOk) {
            return true;
        }
        usleep(50 * 1000);
    }
    return false;
}

// Runs the rsync client with RSYNC_PASSWORD set when a password is given,
// without a terminal (a missing password reads as empty). Exit status, or
// -1; the client's output in *pOut.
int Client(const std::vector<std::string> &args, std::optional<std::string> password, std::string *pOut = nullptr)
{
    int fds[2];
    // Close-on-exec removes both pipe ends from the client at execve; the copies that dup2 makes
    // on 1 and 2 don't inherit the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so rsync can't open one to ask for a password
        // and hang the test.
        setsid();
        int fdNull = open("/dev/null", O_RDONLY);
        dup2(fdNull, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        // The environment is built from nothing, so an RSYNC_PASSWORD set for the test run can't
        // reach the client when no password is given.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/root"};
        if (password) {
            env.push_back("RSYNC_PASSWORD=" + *password);
        }
        std::vector<std::string> argv = {kRsync, "--contimeout=5", "--timeout=10"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The pointers are taken only after argv and env are complete; a later push_back could
        // move the strings and leave them dangling.
        std::vector<char *> a, e;
        for (auto &s : argv) {
            a.push_back(s.data());
        }
        for (auto &s : env) {
            e.push_back(s.data());
        }
        a.push_back(nullptr);
        e.push_back(nullptr);
        execve(kRsync, a.data(), e.data());
        // Reached only when execve fails. _exit keeps the forked copy from running the test
        // program's own exit handlers.
        _exit(127);
    }
    // While the parent holds a write end, the read loop below would not see the end of the output.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t cb;
    // Read to the end before waitpid: a client blocked on a full pipe would not exit, and both
    // sides would wait for each other.
    while ((cb = read(fds[0], buf, sizeof(buf))) > 0) {
        out.append(buf, static_cast<size_t>(cb));
    }
    close(fds[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (pOut != nullptr) {
        *pOut = out;
    }
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

std::string Url(const std::string &user, const std::string &module = kModule)
{
    return "rsync://" + (user.empty() ? "" : user + "@") + "127.0.0.1/" + module + "/";
}

// Whether user gets a listing of the module with that password.
::testing::AssertionResult LogsIn(const std::string &user, std::optional<std::string> password,
                                  const std::string &module = kModule)
{
    std::string out;
    int ret = Client({Url(user, module)}, password, &out);
    // The exit status alone doesn't show that the listing came from the module, so marker.txt must
    // be in it as well.
    if (ret == 0 && out.find("marker.txt") != std::string::npos) {
        // The output is attached to the success too, so that a failing EXPECT_FALSE shows what the
        // client was given.
        return ::testing::AssertionSuccess() << out;
    }
    return ::testing::AssertionFailure() << "exit " << ret << ": " << out;
}

class NetBkpRsyncd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before anything is set up; a skip in SetUp also keeps the test body from
        // running.
        if (access(kRsync, X_OK) != 0) {
            GTEST_SKIP() << "rsync is not installed (Debian package rsync)";
        }
        // The daemon's fixed port 873 is then private to the test. A new network namespace starts
        // with its loopback down, so it has to be brought up before anything can connect.
        nettest::PrivateNetwork();
        nettest::LoopbackUp();
        WriteFile(kConf, BaseConf());
        WriteFile(std::string(kModulePath) + "/marker.txt", "m\n");
        WriteInfo("yes");
        InstallScripts(true);
        SleepSwitch(true);
        m_mark = SyslogMark();
    }
    void TearDown() override
    {
        // TearDown runs after a skip as well, when no script was installed and no daemon started.
        if (!IsSkipped()) {
            RunProgram({kS84, "stop"});
        }
    }
    // Adds an account with its secret; the daemon is back and answering.
    void Set(const char *szOld, const char *szNew, const std::string &secret, int action)
    {
        // An empty secret is passed on as nullptr, which is what the removals need. A failed
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(ORVANetBackupSetServerPasswd(szOld, szNew, secret.empty() ? nullptr : secret.c_str(), action), 0);
        ASSERT_TRUE(DaemonAnswers());
    }
    // No log line and no recorded argument, variable or input of the start
    // scripts holds any of the texts.
    void ExpectNoneLeaked(const std::vector<std::string> &texts)
    {
        for (const std::string &text : texts) {
            for (const std::string &line : SyslogTextsSince(m_mark)) {
                EXPECT_EQ(line.find(text), std::string::npos) << line;
            }
            for (const char *script : {kS84, kS85, kS95}) {
                for (const FakeCall &call : FakeProgramCalls(script)) {
                    for (const std::string &arg : call.argv) {
                        EXPECT_EQ(arg.find(text), std::string::npos) << arg;
                    }
                    // Only the variables named in InstallScripts are looked up by the recorder, so
                    // this covers those four and not the whole environment.
                    for (const auto &[name, value] : call.env) {
                        EXPECT_EQ(value.find(text), std::string::npos) << name;
                    }
                    EXPECT_EQ(call.stdinData.find(text), std::string::npos);
                }
            }
        }
    }
    size_t m_mark = 0;
};

}  // namespace

TEST_F(NetBkpRsyncd, AccountsLogInWithTheirSecrets)
{
    const std::string kS1 = MakeSecret("first-pass");
    const std::string kS2 = MakeSecret("second-pass");
    const std::string kA = MakeSecret("admin-pass");

    Set(nullptr, "rsync", kS1, ORVA_NETBKP_ADD);
    EXPECT_TRUE(LogsIn("rsync", kS1));
    EXPECT_FALSE(LogsIn("rsync", kS2));
    // What the client must present is the whole derived secret; the password it was made from is
    // not accepted.
    EXPECT_FALSE(LogsIn("rsync", "first-pass"));

    Set("rsync", "rsync", kS2, ORVA_NETBKP_CHANGE);
    EXPECT_FALSE(LogsIn("rsync", kS1));
    EXPECT_TRUE(LogsIn("rsync", kS2));

    // Added as admin, the account logs in as root, the name stored in both files.
    Set(nullptr, "admin", kA, ORVA_NETBKP_ADD);
    EXPECT_TRUE(LogsIn("root", kA));
    EXPECT_TRUE(LogsIn("rsync", kS2));

    // Strict modes: a secrets file others can read lets nobody in.
    ASSERT_EQ(chmod(kSecrets, 0644), 0);
    EXPECT_FALSE(LogsIn("root", kA));
    ASSERT_EQ(chmod(kSecrets, 0640), 0);

    // Removing one of two keeps the other.
    Set("rsync", nullptr, "", ORVA_NETBKP_REMOVE);
    EXPECT_FALSE(LogsIn("rsync", kS2));
    EXPECT_TRUE(LogsIn("root", kA));

    // Besides the whole secrets and passwords, the two halves of kS1 are searched for: the crypt
    // text is 13 characters, the bar is at index 13, and the Base64 part begins at 14.
    ExpectNoneLeaked({kS1, kS2, kA, "first-pass", "second-pass", "admin-pass", kS1.substr(0, 13),
                      kS1.substr(14)});
    std::vector<std::string> words = Words(kS84);
    // Four calls to Set, each with one stop and one start, make eight words, with stop at the even
    // places.
    ASSERT_EQ(words.size(), 8u);
    for (size_t i = 0; i < words.size(); i++) {
        EXPECT_EQ(words[i], i % 2 == 0 ? "stop" : "start");
    }
}

TEST_F(NetBkpRsyncd, NobodyGetsInOnceTheLastAccountIsRemoved)
{
    const std::string kS1 = MakeSecret("first-pass");
    const std::string kS2 = MakeSecret("second-pass");
    Set(nullptr, "rsync", kS1, ORVA_NETBKP_ADD);
    // Shows that the account works first; otherwise the refusals below could come from a daemon
    // that lets nobody in anyway.
    ASSERT_TRUE(LogsIn("rsync", kS1));

    Set("rsync", nullptr, "", ORVA_NETBKP_REMOVE);
    // No password variable and an empty one are different inputs to the client, so both are tried
    // without a user name.
    EXPECT_FALSE(LogsIn("", std::nullopt));
    EXPECT_FALSE(LogsIn("", ""));
    EXPECT_FALSE(LogsIn("rsync", kS1));
    EXPECT_FALSE(LogsIn("nobody", std::nullopt));
    WriteFile("/tmp/upload.txt", "u\n");
    // The module is writable, so an upload that got past the login would leave a file behind. The
    // check below looks at the disk as well as the exit status.
    EXPECT_NE(Client({"/tmp/upload.txt", Url("")}, std::nullopt), 0);
    EXPECT_NE(Client({"/tmp/upload.txt", Url("rsync")}, kS1), 0);
    EXPECT_FALSE(FileExists(std::string(kModulePath) + "/upload.txt"));

    // An account added again gets in, and nobody else.
    Set(nullptr, "rsync", kS2, ORVA_NETBKP_ADD);
    EXPECT_TRUE(LogsIn("rsync", kS2));
    // Adding the name again must not bring back the secret it had before its removal.
    EXPECT_FALSE(LogsIn("rsync", kS1));
    EXPECT_FALSE(LogsIn("", std::nullopt));
    EXPECT_FALSE(LogsIn("root", kS2));
    // The same upload now works, which shows that the earlier refusals came from the login and not
    // from the file or the module.
    EXPECT_EQ(Client({"/tmp/upload.txt", Url("rsync")}, kS2), 0);
    EXPECT_TRUE(FileExists(std::string(kModulePath) + "/upload.txt"));
}

TEST_F(NetBkpRsyncd, FailedChangeStartsTheDaemonAgain)
{
    const std::string kS1 = MakeSecret("first-pass");
    const std::string kS2 = MakeSecret("second-pass");
    Set(nullptr, "rsync", kS1, ORVA_NETBKP_ADD);
    const std::string conf = ReadFile(kConf);
    const std::string secrets = ReadFile(kSecrets);

    // Renaming rsync to root changes the account list, so the settings file is rewritten and its
    // rename can fail. Keeping the name leaves the list as it is, and the call gets as far as the
    // secrets file.
    struct {
        const char *name;
        FkOp op;
        const char *pattern;
        const char *neu;   // a rename fails at the account line, a new secret at its file
    } faults[] = {
        {"conf rewrite", FK_OP_RENAME, "/etc/rsyncd.conf.*", "root"},
        {"secrets write", FK_OP_FLUSH, "/etc/rsyncd.secrets*", "rsync"},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.name);
        // Clears the words recorded by the add and by the previous fault, so exactly one stop and
        // one start are counted.
        InstallScripts(true);
        int id = FaultAdd(f.op, f.pattern, 1, EIO, 0);
        EXPECT_EQ(ORVANetBackupSetServerPasswd("rsync", f.neu, kS2.c_str(), ORVA_NETBKP_CHANGE), -1);
        EXPECT_GT(FaultHits(id), 0u);
        FaultClearAll();
        EXPECT_EQ(Words(kS84), std::vector<std::string>({"stop", "start"}));
        ASSERT_TRUE(DaemonAnswers());
        // A login through the restarted daemon shows that the old files are still in use, beyond
        // being unchanged on disk.
        EXPECT_TRUE(LogsIn("rsync", kS1));
        EXPECT_FALSE(LogsIn("rsync", kS2));
        EXPECT_EQ(ReadFile(kConf), conf);
        EXPECT_EQ(ReadFile(kSecrets), secrets);
    }
}

// Another person's module after the backup module, with its own accounts
// and secrets: each account logs in to its own module after the add.
TEST_F(NetBkpRsyncd, AnotherModulesAccountsKeepTheirSecrets)
{
    // The global list names only root, and photos comes last with its own two lines. A secrets
    // line appended at the end of the file would land in photos and replace the one alice depends
    // on.
    WriteFile(kConf, "auth users = root\n" + BaseConf() +
                         "[photos]\n"
                         "path = /volume1/photos\n"
                         "auth users = alice\n"
                         "secrets file = /etc/photos.secrets\n");
    WriteFile("/volume1/photos/marker.txt", "p\n");
    // Mode 0600 matters: in strict mode the daemon refuses a secrets file that others can read,
    // and alice could not log in at all.
    WriteFile("/etc/photos.secrets", "alice:alice-pass\n", 0600);
    const std::string kS1 = MakeSecret("first-pass");
    Set(nullptr, "rsync", kS1, ORVA_NETBKP_ADD);
    EXPECT_TRUE(LogsIn("rsync", kS1));
    EXPECT_TRUE(LogsIn("alice", "alice-pass", "photos"));
    // A module's own account list takes the place of the global one, so rsync must stay out of
    // photos, and alice out of the backup module.
    EXPECT_FALSE(LogsIn("rsync", kS1, "photos"));
    EXPECT_FALSE(LogsIn("alice", "alice-pass"));
}

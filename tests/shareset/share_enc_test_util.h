// Fixtures of the shared-folder encryption tests: the stand-in tools, share
// records, argument blocks and the secrets check.
#ifndef ORVA_TEST_SHARE_ENC_TEST_UTIL_H
#define ORVA_TEST_SHARE_ENC_TEST_UTIL_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "orva/error.h"
#include "orva/share_encrypt.h"
#include "sandbox/harness.h"

namespace enctest {

using namespace orvatest;

inline const char *kKeyDir = "/usr/orva/etc/.encrypt";
inline const char *kMount = "/usr/orva/sbin/mount.ecryptfs";
inline const char *kKeyctl = "/usr/orva/sbin/keyctl";

inline std::vector<std::string> DirEntries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return names;
    }
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    return names;
}

// Every file of the key directory with its bytes.
inline std::vector<std::pair<std::string, std::string>> KeyDirBytes()
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string &e : DirEntries(kKeyDir)) {
        files.emplace_back(e, ReadFile(std::string(kKeyDir) + "/" + e));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// "/bin/umount": records; exiting 0 it detaches the mount at its path, any
// other status leaves everything mounted.
inline void InstallUnmount(int exitCode)
{
    FakeProgram umount;
    if (exitCode == 0) {
        umount.script = "exec /.sandbox/encstandin/umount \"$2\"\n";
    } else {
        umount.exitCode = exitCode;
    }
    InstallFakeProgram("/bin/umount", umount);
}

// The wrapping tools, the mount (a bind mount that keeps the first key of
// each data folder and refuses another), an unmount that records and
// detaches, and the recording key-ring program.
inline void InstallEncTools()
{
    std::string bin = ReadFile(ORVA_TEST_ENC_STANDIN);
    for (const char *tool : {"wrap", "unwrap", "rewrap"}) {
        WriteFile(std::string("/usr/orva/sbin/ecryptfs-") + tool + "-passphrase", bin, 0755);
    }
    MkdirP("/.sandbox/encstandin");
    for (const std::string &e : DirEntries("/.sandbox/encstandin")) {
        unlink(("/.sandbox/encstandin/" + e).c_str());  // calls, keys and exit statuses of a case before
    }
    WriteFile(kMount, bin, 0755);
    WriteFile("/.sandbox/encstandin/umount", bin, 0755);
    InstallUnmount(0);
    InstallFakeProgram(kKeyctl);
    MkdirP("/volume1");
    MkdirP("/usr/orva/etc");
}

// Makes the named stand-in wrapping tool ("wrap", "unwrap", "rewrap") exit 1.
inline void FailTool(const std::string &tool)
{
    WriteFile("/.sandbox/encstandin/ecryptfs-" + tool + "-passphrase.exit", "1\n");
}

// Makes the mount program exit 1 without mounting.
inline void FailMount()
{
    WriteFile("/.sandbox/encstandin/mount.ecryptfs.exit", "1\n");
}

// The calls of a stand-in of tests/encstandin by its file name
// ("mount.ecryptfs", "ecryptfs-wrap-passphrase", ...): argument vector and
// what it read on standard input.
inline std::vector<FakeCall> EncToolCalls(const std::string &name)
{
    auto unhex = [](const std::string &h) {
        std::string out;
        if (h == "-") {
            return out;
        }
        for (size_t i = 0; i + 1 < h.size(); i += 2) {
            out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
        }
        return out;
    };
    std::vector<FakeCall> calls;
    std::string log = FileExists("/.sandbox/encstandin/" + name + ".log")
                          ? ReadFile("/.sandbox/encstandin/" + name + ".log")
                          : "";
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end - at);
        at = end == std::string::npos ? log.size() : end + 1;
        FakeCall c;
        bool fStdin = false;
        size_t p = 0;
        while (p < line.size()) {
            size_t sp = line.find(' ', p);
            std::string word = line.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
            p = sp == std::string::npos ? line.size() : sp + 1;
            if (fStdin) {
                c.stdinData = unhex(word);
                c.hasStdin = true;
            } else if (word == "--") {
                fStdin = true;
            } else {
                c.argv.push_back(unhex(word));
            }
        }
        calls.push_back(c);
    }
    return calls;
}

inline std::vector<FakeCall> MountCalls()
{
    return EncToolCalls("mount.ecryptfs");
}

// H(x), from the real MD5-crypt client with the default setting.
inline std::string H(const std::string &x)
{
    std::string out;
    EXPECT_EQ(0, RunProgram({"/usr/bin/openssl", "passwd", "-1", "-salt", "Hq3Zp8Lc", x}, &out));
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// What the stand-in unwrap tool gives for a file and a wrapping passphrase
// ("" when it refuses).
inline std::string Unwrap(const std::string &path, const std::string &wrapPass)
{
    WriteFile("/.sandbox/encstandin/in", wrapPass);
    std::string out;
    int rc = RunProgram({"/bin/sh", "-c", "/usr/orva/sbin/ecryptfs-unwrap-passphrase \"$0\" </.sandbox/encstandin/in",
                         path},
                        &out);
    if (rc != 0) {
        return "";
    }
    size_t nl = out.find('\n');
    std::string text = out.substr(nl + 1);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

inline ORVASHARE *MakeShare(const std::string &name, const std::string &path, uint32_t status, int cbKey = 32)
{
    ORVASHARE src = {};
    src.szName = const_cast<char *>(name.c_str());
    src.szPath = const_cast<char *>(path.c_str());
    src.fType = 2;
    src.browseable = 1;
    src.status = status;
    src.cbEncKey = cbKey;
    ORVASHARE *p = ORVAShareAlloc(&src);
    EXPECT_NE(nullptr, p);
    return p;
}

struct Arg {
    ORVASHAREENCARG a;
    Arg(const std::string &name, const std::string &pass, int mode, ORVASHARE *pShare = nullptr)
    {
        memset(&a, 0, sizeof(a));
        snprintf(a.szName, sizeof(a.szName), "%s", name.c_str());
        snprintf(a.szPassphrase, sizeof(a.szPassphrase), "%s", pass.c_str());
        a.keyMode = mode;
        a.pShare = pShare;
    }
    ORVASHAREENCARG *operator&() { return &a; }
};

// No secret in the log or in a recorded argument vector; the key folder and
// its files private; nothing of the export left under /tmp.
inline void ExpectSecretsKept(size_t mark, const std::vector<std::string> &secrets)
{
    std::vector<std::string> texts = SyslogTextsSince(mark);
    std::vector<FakeCall> calls = FakeProgramCalls("/bin/umount");
    for (const FakeCall &c : FakeProgramCalls(kKeyctl)) {
        calls.push_back(c);
    }
    for (const char *tool : {"mount.ecryptfs", "umount", "ecryptfs-wrap-passphrase", "ecryptfs-unwrap-passphrase",
                             "ecryptfs-rewrap-passphrase"}) {
        for (const FakeCall &c : EncToolCalls(tool)) {
            calls.push_back(c);
        }
    }
    for (const FakeCall &c : calls) {
        for (const std::string &arg : c.argv) {
            texts.push_back(arg);
        }
    }
    for (const std::string &secret : secrets) {
        for (const std::string &t : texts) {
            EXPECT_EQ(std::string::npos, t.find(secret)) << t;
        }
    }
    for (const std::string &s : {std::string("$1$Hq3Zp8Lc")}) {
        for (const std::string &t : texts) {
            EXPECT_EQ(std::string::npos, t.find(s)) << t;
        }
    }
    if (FileExists(kKeyDir)) {
        EXPECT_EQ(0700u, FileMode(kKeyDir));
        for (const std::string &e : DirEntries(kKeyDir)) {
            EXPECT_EQ(0600u, FileMode(std::string(kKeyDir) + "/" + e)) << e;
        }
    }
    for (const std::string &e : DirEntries("/tmp")) {
        EXPECT_EQ(std::string::npos, e.find("exportkey")) << e;
    }
}

// Every passphrase the cases use (distinct enough that finding one in a log
// line is no accident) and every share name whose hash is a secret.
inline const std::vector<std::string> kCasePassphrases = {"s3cret",  "guess-Kq4", "pw-Kq4",   "pw2-Kq4",
                                                          "new-Kq4", "other-Kq4", "wrong-Kq4"};
inline const std::vector<std::string> kCaseShareNames = {"photos", "vault", "a", "b", "ab"};

// A case of the encryption tests: whatever it did, it ends with the secrets
// check over its whole run, and no file its root wrote holds a secret.
class EncCase : public ::testing::Test {
protected:
    void SetUp() override { m_mark = SyslogMark(); }
    void TearDown() override
    {
        SCOPED_TRACE("secrets check after the case");
        std::vector<std::string> secrets = kCasePassphrases;
        for (const std::string &p : kCasePassphrases) {
            secrets.push_back(H(p));
        }
        for (const std::string &n : kCaseShareNames) {
            secrets.push_back(H(n));
        }
        ExpectSecretsKept(m_mark, secrets);
        for (const std::string &f : FilesTheCaseWrote()) {
            const std::string bytes = ReadFile(f);
            for (const std::string &secret : secrets) {
                EXPECT_EQ(std::string::npos, bytes.find(secret)) << f;
            }
        }
    }
    size_t m_mark = 0;
};

}  // namespace enctest

#endif

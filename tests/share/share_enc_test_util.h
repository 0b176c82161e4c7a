// Fixtures of the shared-folder encryption tests: the stand-in tools, share
// records, argument blocks and the secrets check.
#ifndef ORVA_TEST_SHARE_ENC_TEST_UTIL_H
#define ORVA_TEST_SHARE_ENC_TEST_UTIL_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/error.h"
#include "orva/share_encrypt.h"
#include "sandbox/harness.h"

namespace enctest {

using namespace orvatest;

inline const char *kKeyDir = "/usr/orva/etc/.encrypt";
inline const char *kMount = "/usr/orva/sbin/mount.ecryptfs";
inline const char *kKeyctl = "/usr/orva/sbin/keyctl";

// The wrapping tools and the recording mount, unmount and key-ring programs.
inline void InstallEncTools()
{
    std::string bin = ReadFile(ORVA_TEST_ENC_STANDIN);
    for (const char *tool : {"wrap", "unwrap", "rewrap"}) {
        WriteFile(std::string("/usr/orva/sbin/ecryptfs-") + tool + "-passphrase", bin, 0755);
    }
    InstallFakeProgram(kMount);
    InstallFakeProgram("/bin/umount");
    InstallFakeProgram(kKeyctl);
    MkdirP("/volume1");
    MkdirP("/usr/orva/etc");
    MkdirP("/.sandbox/encstandin");
}

// Makes the named stand-in wrapping tool ("wrap", "unwrap", "rewrap") exit 1.
inline void FailTool(const std::string &tool)
{
    WriteFile("/.sandbox/encstandin/ecryptfs-" + tool + "-passphrase.exit", "1\n");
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

// No secret in the log or in a recorded argument vector; the key folder and
// its files private; nothing of the export left under /tmp.
inline void ExpectSecretsKept(size_t mark, const std::vector<std::string> &secrets)
{
    std::vector<std::string> texts = SyslogTextsSince(mark);
    for (const std::string &prog : {std::string(kMount), std::string("/bin/umount"), std::string(kKeyctl)}) {
        for (const FakeCall &c : FakeProgramCalls(prog)) {
            for (const std::string &arg : c.argv) {
                texts.push_back(arg);
            }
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

}  // namespace enctest

#endif

/*
 * Builds the files and programs that the network-backup tests start from. The writers put settings
 * text at the fixed paths, MakeSecret runs the library's own scrambling and encoding, and
 * InstallScripts replaces the three start scripts with recorders whose calls Words later turns
 * into a plain list.
 */
#include "netbkp_fixture.h"

#include "orva/crypt.h"
#include "orva/encoding.h"
#include "orva/netbkp.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace netbkptest {

// The tail is pasted directly before "[backup]", so it must end in a line break when it isn't
// empty.
std::string BaseConf(const std::string &globalTail)
{
    return "pid file = /var/run/rsyncd.pid\n"
           "address = 127.0.0.1\n"
           "log file = /var/log/rsyncd.log\n"
           "use chroot = no\n"
           "uid = root\n"
           "gid = root\n" +
           globalTail +
           "[backup]\n"
           "path = /volume1/backup\n"
           "read only = no\n";
}

std::string MakeSecret(const std::string &password)
{
    char szCrypt[769];
    EXPECT_EQ(ORVANetBkpCryptPass(password.c_str(), szCrypt, sizeof(szCrypt)), 0);
    // One byte more than the password, so the buffer is not empty even for an empty password.
    std::vector<unsigned char> scrambled(password.size() + 1);
    size_t cb = scrambled.size();
    EXPECT_EQ(ORVABufEncrypt(password.data(), password.size(), scrambled.data(), &cb), 0);
    const char *szB64 = SzBase64EncodeOneLine(scrambled.data(), password.size());
    EXPECT_NE(szB64, nullptr);
    // EXPECT_NE records a failure but goes on, so a null pointer still has to be kept out of the
    // string.
    return std::string(szCrypt) + "|" + (szB64 != nullptr ? szB64 : "");
}

void WriteInfo(const std::string &useRsyncdConf)
{
    std::string text = "runnetbkp=yes\n";
    if (!useRsyncdConf.empty()) {
        text += "use_rsyncd_conf=" + useRsyncdConf + "\n";
    }
    WriteFile(kInfo, text);
}

void InstallScripts(bool fRealDaemon)
{
    FakeProgram cfg;
    cfg.env = {"RSYNC_PASSWORD", "PASSWORD", "SECRET", "PASS"};
    if (fRealDaemon) {
        // Stop polls up to 100 times, 0.05 s apart, until the process is gone; a start that came
        // sooner could find the port still taken.
        cfg.script = "case \"$1\" in\n"
                     "start) exec /usr/bin/rsync --daemon --config=/etc/rsyncd.conf ;;\n"
                     "stop)\n"
                     "  [ -s /var/run/rsyncd.pid ] || exit 0\n"
                     "  pid=$(cat /var/run/rsyncd.pid)\n"
                     "  kill \"$pid\" 2>/dev/null\n"
                     "  i=0\n"
                     "  while kill -0 \"$pid\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done\n"
                     "  rm -f /var/run/rsyncd.pid ;;\n"
                     "esac\n";
    }
    InstallFakeProgram(kS84, cfg);
    // Only S84 may run the daemon; the other two get the same recorder with an empty script.
    cfg.script.clear();
    InstallFakeProgram(kS85, cfg);
    InstallFakeProgram(kS95, cfg);
}

std::vector<std::string> Words(const std::string &script)
{
    std::vector<std::string> words;
    for (const FakeCall &call : FakeProgramCalls(script)) {
        // argv[0] is the program itself. A call without a word is kept as "", so the number of
        // calls stays right.
        words.push_back(call.argv.size() > 1 ? call.argv[1] : "");
    }
    return words;
}

}  // namespace netbkptest

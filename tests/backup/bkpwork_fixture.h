// Fixtures of the backup work tests: live and dead processes, string lists,
// the working list read back, and shares of a fixture smb.conf.
#ifndef ORVA_TEST_BKPWORK_FIXTURE_H
#define ORVA_TEST_BKPWORK_FIXTURE_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orva/bkpwork.h"
#include "sandbox/harness.h"
#include "share/share_test_util.h"

namespace bkpworktest {

using namespace orvatest;

constexpr char kList[] = "/tmp/backup/share_working.list";
constexpr char kLock[] = "/tmp/backup/share_working.list.lock";

// A process that stays alive (a child sleeping until ended) until End().
class LiveProc {
public:
    LiveProc()
    {
        m_pid = fork();
        if (m_pid == 0) {
            for (;;) {
                pause();
            }
        }
    }
    ~LiveProc() { End(); }
    LiveProc(const LiveProc &) = delete;
    LiveProc &operator=(const LiveProc &) = delete;
    // Ends and reaps it: its pid is then dead.
    void End()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -m_pid;
        }
    }
    std::string Pid() const { return std::to_string(m_pid < 0 ? -m_pid : m_pid); }

private:
    pid_t m_pid;
};

// The pid of a child that has exited and was reaped.
inline std::string DeadPid()
{
    pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    return std::to_string(pid);
}

inline std::string SelfPid()
{
    return std::to_string(getpid());
}

struct ListFree {
    void operator()(OLIBSZLIST *p) const { OLIBCSzListFree(p); }
};
using List = std::unique_ptr<OLIBSZLIST, ListFree>;

inline List MakeList(const std::vector<const char *> &items)
{
    OLIBSZLIST *p = OLIBCSzListAlloc(512);
    for (const char *sz : items) {
        OLIBCSzListPush(&p, sz);
    }
    return List(p);
}

inline std::vector<std::string> Items(const OLIBSZLIST *p)
{
    std::vector<std::string> v;
    for (int i = 0; p != nullptr && i < p->nItem; i++) {
        v.emplace_back(p->item[i]);
    }
    return v;
}

// The working list as sections of key and value, in any key order.
using Sections = std::map<std::string, std::map<std::string, std::string>>;
inline Sections ReadList(const std::string &text)
{
    Sections sections;
    std::istringstream in(text);
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            sections[current];
        } else if (size_t eq = line.find('='); eq != std::string::npos) {
            sections[current][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return sections;
}
inline Sections ReadList()
{
    return FileExists(kList) ? ReadList(ReadFile(kList)) : Sections{};
}

// "/tmp/backup" as the work folders make it.
inline void WorkDir()
{
    MkdirP("/tmp/backup", 0755);
}

// Shares: "photo" encrypted and mounted, "video" plain, "vault" encrypted
// and locked, plus the extra sections given.
inline std::string ShareSection(const std::string &name, const std::string &path, const std::string &extra = "")
{
    return "[" + name + "]\n\tpath=" + path + "\n\tguest ok=yes\n\twriteable=yes\n" + extra;
}
inline void LayShares(const std::string &extra = "", bool fPhotoEncrypted = true)
{
    sharetest::SetUpShares("[global]\n\tworkgroup=WORK\n" +
                           ShareSection("photo", "/volume1/photo", fPhotoEncrypted ? "\tencryption=yes\n" : "") +
                           ShareSection("video", "/volume1/video") +
                           ShareSection("vault", "/volume1/vault", "\tencryption=show\n") + extra);
}

}  // namespace bkpworktest

#endif

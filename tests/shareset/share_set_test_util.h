// Set-up of the share set tests: the internal volumes of the volume list's
// fixture ("/volume1" a small tmpfs, "/volume3" a large one, "/volume7"
// read-only, "/volume8" not mounted) with "/volume2" beside them, a USB
// volume, the recording "share_set" plugin, service control's stand-ins,
// the ACL tool and the settings files.
#ifndef ORVA_SHARE_SET_TEST_UTIL_H
#define ORVA_SHARE_SET_TEST_UTIL_H

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "orva/error.h"
#include "orva/log.h"
#include "orva/share.h"
#include "sandbox/disk_harness.h"
#include "sandbox/plugin_harness.h"
#include "sandbox/service_harness.h"
#include "share/share_test_util.h"
#include "storage/volume_list_fixture.h"

namespace sharesettest {

constexpr char kInfo[] = "/etc/orvainfo.conf";
constexpr char kAclTool[] = "/usr/orva/bin/orvaacltool";

// A share section of smb.conf, read-write for everybody.
inline std::string Section(const std::string &name, const std::string &path, const std::string &extra = "")
{
    return "[" + name + "]\n\tpath=" + path + "\n\tguest ok=yes\n\twriteable=yes\n" + extra;
}

constexpr char kGlobal[] = "[global]\n\tworkgroup=WORK\n";

struct World {
    std::string plugin;  // the recording plugin's path
};

// Volumes, accounts, smb.conf (kGlobal + sections), the factory settings
// (extra lines after the volume fixture's), "/etc/orvainfo.conf" and the
// stand-ins. Share folders are the test's to make.
inline World LayWorld(const std::string &sections, const std::string &defaults = "", const std::string &info = "")
{
    orvatest::LayInternalVolumes({{12, "/volume2"}});
    orvatest::MountTmpfs("/volume2");
    orvatest::MountTmpfs("/volumeUSB1");
    orvatest::MountTmpfs("/volumeUSB1/usbshare", 0, "size=4m");
    sharetest::SetUpShares(std::string(kGlobal) + sections);
    sharetest::WriteDefaults("usbportcfg=\"0x6\"\n" + defaults);
    orvatest::WriteFile(kInfo, info, 0644);
    orvatest::InstallServiceStandIns();
    for (const char *szTool : {kAclTool, "/usr/orva/bin/orvaindex", "/usr/orva/bin/orvausbcam"}) {
        orvatest::InstallFakeProgram(szTool);
    }
    return {orvatest::InstallPlugin("share_set", "recorder", "2.0")};
}

// A record on the stack pointing at the given texts.
inline ORVASHARE Record(const char *szName, const char *szPath, uint32_t status = 0, const char *szComment = "")
{
    ORVASHARE s = {};
    s.szName = const_cast<char *>(szName);
    s.szPath = const_cast<char *>(szPath);
    s.szComment = const_cast<char *>(szComment);
    s.fType = ORVA_SHARE_FTYPE_RW;
    s.browseable = 1;
    s.status = status;
    s.cbEncKey = 32;
    return s;
}

// The recorded plugin runs: each call's "--pre"/"--post" with the share
// arguments it saw ("-" for a missing one).
struct PluginRun {
    std::string action;
    std::map<std::string, std::string> args;
};

inline std::vector<PluginRun> PluginRuns(const World &w)
{
    static const char *const rgszArgs[] = {"ORIGIN_SHARE_STATUS", "ORIGIN_SHARE_NAME", "ORIGIN_SHARE_PATH",
                                           "SHARE_STATUS",        "SHARE_NAME",        "SHARE_PATH",
                                           "RESULT"};
    std::vector<PluginRun> runs;
    for (const orvatest::FakeCall &call : orvatest::PluginActionCalls(w.plugin)) {
        PluginRun run;
        run.action = call.argv.size() > 1 ? call.argv[1] : "";
        for (const char *szArg : rgszArgs) {
            const auto it = call.env.find(szArg);
            run.args[szArg] = it == call.env.end() ? "-" : it->second;
        }
        runs.push_back(run);
    }
    return runs;
}

// The stored share's fields that a set writes, or "<none>".
inline std::string Stored(const char *szName)
{
    ORVASHARE *p = sharetest::GetShare(szName);
    if (p == nullptr) {
        return "<none>";
    }
    char sz[64];
    snprintf(sz, sizeof(sz), " status=0x%x key=%d", p->status, p->cbEncKey);
    std::string s = std::string(p->szName) + " " + p->szPath + " \"" + p->szComment + "\"" + sz;
    ORVAShareFree(p);
    return s;
}

inline ino_t InodeOf(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The class-1 events as "<level> <sentence>" lines.
inline std::vector<std::string> Events()
{
    std::vector<std::string> out;
    if (ORVALogGet1(1, "/tmp/events.txt", "enu") != 0) {
        return out;
    }
    const std::string text = orvatest::ReadFile("/tmp/events.txt");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        out.push_back(line.substr(0, line.find('\t')) + " " + line.substr(line.rfind('\t') + 1));
    }
    return out;
}

}  // namespace sharesettest

#endif

#include "step_passes.h"

#include <unistd.h>

#include "novator/updt.h"
#include "sandbox/harness.h"
#include "sandbox/tz_harness.h"

namespace novatortest {

TwoPasses RunStepTwice(int (*step)(void), const std::vector<std::string> &paths)
{
    TwoPasses r;
    r.first = step();
    r.afterFirst = TakeSnapshot(paths);
    r.second = step();
    r.afterSecond = TakeSnapshot(paths);
    return r;
}

namespace {

int RunRows(uint32_t prevBuild, uint32_t event, const std::set<int (*)(void)> &steps)
{
    int ret = 0;
    for (const CONFIGUPDATE *pRow = gConfigUpdateTable; pRow->step != nullptr; ++pRow) {
        if ((steps.empty() || steps.count(pRow->step) != 0) && UPDTUpdateConfigEntry(pRow, prevBuild, event) != 0) {
            ret = -1;
        }
    }
    return ret;
}

}  // namespace

TwoPasses RunTableTwice(uint32_t prevBuild, uint32_t event, const std::set<int (*)(void)> &steps,
                        const std::vector<std::string> &paths)
{
    TwoPasses r;
    r.first = RunRows(prevBuild, event, steps);
    r.afterFirst = TakeSnapshot(paths);
    r.second = RunRows(prevBuild, event, steps);
    r.afterSecond = TakeSnapshot(paths);
    return r;
}

void LayApplianceSettings()
{
    orvatest::WriteFile("/usr/orva/etc/php/extension.ini",
                        "extension = mbstring.so\nextension = curl.so\nextension = pdo_pgsql.so\n"
                        ";extension = ZendGuardLoader.so\n;extension = intl.so\n");
    orvatest::WriteFile("/usr/orva/etc/php/user-setting.ini", "open_basedir= /volume1/web:/tmp\n");
    orvatest::WriteFile("/etc/inetd.conf", "ftp\tstream tcp nowait root /usr/sbin/ftpd ftpd\n");
    orvatest::MkdirP("/var/services/photo");
    const char kInfo[] = "/etc/orvainfo.conf";
    const std::string info = access(kInfo, F_OK) == 0 ? orvatest::ReadFile(kInfo) : "";
    orvatest::WriteFile(kInfo, info + "eventtest=\"yes\"\ntimezone=\"Europe/Berlin\"\n");
    orvatest::LayZoneFolder({"Europe/Berlin"});
    orvatest::MkdirP("/etc/sysconfig");
}

}  // namespace novatortest

/*
 * Runs a step, or selected table rows, two times over the same files and keeps a result and a
 * snapshot for each pass, so that a test can compare them. It also lays the files a whole table
 * walk needs, appending to the two orvainfo.conf files where other fixtures may have written
 * first. The last part searches for passwords whose scrambled bytes can stand unquoted in a
 * settings file.
 */
#include "step_passes.h"

#include <string.h>
#include <unistd.h>

#include "accounts_fixture.h"
#include "database_fixture.h"
#include "novator/updt.h"
#include "orva/crypt.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/tz_harness.h"
#include "web_iscsi_fixture.h"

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

int RunRows(uint32_t prevBuild, uint32_t event, const std::set<int (*)(void)> &steps, bool fMigration)
{
    int ret = 0;
    for (const CONFIGUPDATE *pTable : {gConfigUpdateTable, fMigration ? gMigrationUpdateTable : nullptr}) {
        // Without fMigration the second table is null and the loop ends at once. A row with a null
        // step closes a table.
        for (const CONFIGUPDATE *pRow = pTable; pRow != nullptr && pRow->step != nullptr; ++pRow) {
            // A failed row sets the result but does not stop the walk, so later rows still run and
            // one pass can cover rows behind a failing one.
            if ((steps.empty() || steps.count(pRow->step) != 0) && UPDTUpdateConfigEntry(pRow, prevBuild, event) != 0) {
                ret = -1;
            }
        }
    }
    return ret;
}

}  // namespace

TwoPasses RunTableTwice(uint32_t prevBuild, uint32_t event, const std::set<int (*)(void)> &steps,
                        const std::vector<std::string> &paths, bool fMigration)
{
    TwoPasses r;
    r.first = RunRows(prevBuild, event, steps, fMigration);
    r.afterFirst = TakeSnapshot(paths);
    r.second = RunRows(prevBuild, event, steps, fMigration);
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
    orvatest::WriteFile("/etc/rsyncd.secrets", "admin:x|YWJj\n", 0640, 0, 25);
    // The photo share's link, as the appliance has it.
    orvatest::MkdirP("/volume1/photo");
    orvatest::MkdirP("/var/services");
    symlink("/volume1/photo", "/var/services/photo");
    const char kInfo[] = "/etc/orvainfo.conf";
    // Text already in the file is kept and the new keys are added after it, so a fixture that
    // writes this file whole has to run before this one.
    const std::string info = access(kInfo, F_OK) == 0 ? orvatest::ReadFile(kInfo) : "";
    orvatest::WriteFile(kInfo, info + "eventtest=\"yes\"\ntimezone=\"Europe/Berlin\"\n");
    orvatest::LayZoneFolder({"Europe/Berlin"});
    orvatest::MkdirP("/etc/sysconfig");
    // The factory settings of a model whose fans keep their setting, with
    // its LAN ports and a board that switches itself on by schedule.
    const char kDefaults[] = "/etc.defaults/orvainfo.conf";
    const std::string defaults = access(kDefaults, F_OK) == 0 ? orvatest::ReadFile(kDefaults) : "";
    orvatest::WriteFile(kDefaults, defaults + "maxlanport=\"2\"\nsupport_auto_poweron=\"yes\"\n");
    orvatest::BiosDevice();
    orvatest::BiosAnswer(3, 1);
    InstallDatabaseServerPrograms();
    LayOldIscsiConf();
    accountsfixture::LayOldAccountFiles();
}

std::vector<RawSecret> RawSecrets(size_t n)
{
    // The scrambler turns the byte at each place on its own, so the plain
    // text is built place by place from bytes whose scrambled form fits.
    auto scrambledAt = [](size_t at, char c) {
        // Only the place matters to the scrambler, so the filler 'a' in front just moves c to
        // position `at`. A failed call gives 0, which `fits` turns down.
        std::string plain(at, 'a');
        plain += c;
        std::string raw(plain.size(), '\0');
        size_t cb = raw.size();
        return ORVABufCrypt(plain.data(), plain.size(), raw.data(), &cb) == 0 ? raw[at] : '\0';
    };
    auto fits = [](char b) { return b > 0x20 && b < 0x7F && strchr("\"[]=#;", b) == nullptr; };
    std::vector<RawSecret> v;
    for (size_t k = 0; k < n; ++k) {
        const size_t len = 5 + 2 * k;  // odd: no Base64 text has that length
        RawSecret secret;
        for (size_t at = 0; at < len; ++at) {
            // Secret k takes the (k+1)th fitting character at each place, which keeps the secrets
            // different. For k = 0 that is the first fit in 5 places, for k = 1 the second fit in
            // 7.
            size_t skip = k;
            for (char c = '0'; c <= 'z'; ++c) {
                const char b = scrambledAt(at, c);
                // The count goes down only on a byte that fits, because && skips the decrement
                // otherwise.
                if (fits(b) && skip-- == 0) {
                    secret.plain += c;
                    secret.raw += b;
                    break;
                }
            }
        }
        // Some place had too few fitting characters. The list comes back shorter than n, so
        // callers check its size.
        if (secret.plain.size() != len) {
            return v;
        }
        v.push_back(secret);
    }
    return v;
}

}  // namespace novatortest

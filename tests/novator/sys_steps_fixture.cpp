/*
 * Lays the settings, crontab, queues, scripts and mail files of an old build and holds the text
 * expected once they are converted. LayOldSystemFiles writes the input; kConvertedCrontab and
 * ConvertedInfoKeys are the matching results, so a change on one side usually needs one on the
 * other. AutoUpdateLine picks a line out of a crontab, which IsAutoUpdateLine can then check.
 */
#include "sys_steps_fixture.h"

#include <unistd.h>

#include <regex>
#include <sstream>

#include "sandbox/harness.h"

namespace syssteps {

// "photos to office 2" starts with the name of a task in kR2RTasks but has no section there, and
// "old.html" fits the pattern of the "*.html" job without being that job. Both lines stay in
// kConvertedCrontab, so a prefix or pattern match would remove too much.
const char kOldCrontab[] =
    "SHELL=/bin/sh\n"
    "17 *\t* * *\troot\tcd / && run-parts --report /etc/cron.hourly\n"
    "0\t3\t*\t*\t*\troot\t/usr/orva/bin/r2r_syncer sync \"photos to office\"\n"
    "30\t4\t*\t*\t1,3\troot\t/usr/orva/bin/r2r_syncer sync \"say \"hi\"\"\n"
    "0\t5\t*\t*\t*\troot\t/usr/orva/bin/r2r_syncer sync \"photos to office 2\"\n"
    "0\t2\t*\t*\t*\troot\t/usr/orva/pgsql/bin/vacuumdb -a -z -U admin\n"
    "0\t0\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n"
    "0\t1\t*\t*\t*\troot\t/bin/rm -f /var/log/old.html\n";

const char kConvertedCrontab[] =
    "SHELL=/bin/sh\n"
    "17 *\t* * *\troot\tcd / && run-parts --report /etc/cron.hourly\n"
    "0\t5\t*\t*\t*\troot\t/usr/orva/bin/r2r_syncer sync \"photos to office 2\"\n"
    "0\t1\t*\t*\t*\troot\t/bin/rm -f /var/log/old.html\n";

namespace {

// A missing file counts as empty, so callers can append to the result either way.
std::string Existing(const char *szPath)
{
    return access(szPath, F_OK) == 0 ? orvatest::ReadFile(szPath) : "";
}

const char *const kMailFiles[] = {"aliases", "main.cf", "master.cf", "dovecot.conf"};

}  // namespace

void LayOldSystemFiles()
{
    // Keys are appended, so a second call adds them twice.
    orvatest::WriteFile(kDefaults, Existing(kDefaults) +
                                       "support_r2r=\"yes\"\nsupport_fan_adjust_dual_mode=\"yes\"\n"
                                       "unique=\"orvatech_x86_m5\"\n",
                        0644);
    orvatest::WriteFile(kInfo, Existing(kInfo) +
                                   "fan_config_type_internal=\"low\"\nrunAutoupdateQOR=\"yes\"\n"
                                   "cifs_recycle_bin_enabled=\"no\"\n",
                        0644);
    orvatest::WriteFile(kCrontab, kOldCrontab, 0644);
    orvatest::WriteFile(kR2RTasks, "[photos to office]\nsrc=/volume1/photo\n[say \"hi\"]\nsrc=/volume1/docs\n", 0644);
    orvatest::WriteFile(kManUtil, "lang=enu\n", 0644);
    orvatest::MkdirP(kPhotoTarget);
    orvatest::MkdirP("/var/services");
    // unlink removes a link or file and rmdir an empty directory; symlink fails if the name still
    // exists.
    unlink(kPhotoLink);
    rmdir(kPhotoLink);
    symlink(kPhotoTarget, kPhotoLink);
    orvatest::WriteFile(kThumbQueue, "R:/volume1/photo/2009\nR:/volume1/photo/2010\n", 0644);
    orvatest::WriteFile(kFlvQueue, "R:/volume1/video\n", 0644);
    orvatest::WriteFile(std::string(kRcDir) + "/mediaserver.sh", "#!/bin/sh\n", 0755);
    orvatest::WriteFile(std::string(kRcDir) + "/local.sh", "#!/bin/sh\n", 0755);
    orvatest::MkdirP(std::string(kPackages) + "/mediaserver");
    for (const char *szName : kMailFiles) {
        orvatest::WriteFile(std::string(kMailEtc) + "/" + szName, std::string("old ") + szName + "\n", 0644);
    }
}

std::string ConvertedInfoKeys()
{
    // The laid "cifs_recycle_bin_enabled" is absent here.
    return "fan_config_type_internal=\"low_stop\"\nrunAutoupdateQOR=\"yes\"\nnovator_fan_default_set=\"yes\"\n";
}

std::vector<std::string> SystemPaths()
{
    std::vector<std::string> v = {kInfo,      kDefaults,   kCrontab,   kR2RTasks, kManUtil,
                                  kThumbQueue, kFlvQueue,  kPhotoLink, kPhotoTarget, kRcDir,
                                  std::string(kRcDir) + "/mediaserver.sh", std::string(kRcDir) + "/local.sh",
                                  kPackages,  kOldConf};
    for (const char *szName : kMailFiles) {
        v.push_back(std::string(kMailEtc) + "/" + szName);
        v.push_back(std::string(kOldConf) + "/" + szName);
    }
    return v;
}

std::string AutoUpdateLine(const std::string &crontab)
{
    std::istringstream in(crontab);
    for (std::string line; std::getline(in, line);) {
        // getline has dropped the newline, which would make the whole-line match in
        // IsAutoUpdateLine fail.
        if (line.find(kAutoUpdateCmd) != std::string::npos) {
            return line;
        }
    }
    return "";
}

bool IsAutoUpdateLine(const std::string &line)
{
    // Mask 18 is 2 + 16, bits 1 and 4, hence "1,4"; 36 gives "2,5" and 72 gives "3,6". An hour
    // written "07" fails, as do spaces between fields. The command repeats kAutoUpdateCmd and must
    // change with it.
    static const std::regex re(
        "([0-9]|[1-5][0-9])\t([0-9]|1[0-9]|2[0-3])\t\\*\t\\*\t(1,4|2,5|3,6)\troot\t"
        "/usr/bin/php -n -d safe_mode_exec_dir='' /usr/orva/bin/autoupdate\\.php");
    return std::regex_match(line, re);
}

}  // namespace syssteps

#include "old_build_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <sstream>

#include "../net/bond_harness.h"
#include "accounts_fixture.h"
#include "backup/bkpconf_fixture.h"
#include "database_fixture.h"
#include "migration_fixture.h"
#include "network_fixture.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "sandbox/service_harness.h"
#include "settings_fixture.h"
#include "step_passes.h"
#include "sys_steps_fixture.h"
#include "web_iscsi_fixture.h"

using namespace orvatest;

namespace novatortest {

namespace {

// Files more than one group lays, each group writing its own lines (some
// write the whole file): each group is laid over an empty file and its lines
// are merged into what the groups before it laid.
enum class Merge { kKeys, kLines, kSections };
const struct {
    const char *szPath;
    Merge how;
} kShared[] = {
    {"/etc/orvainfo.conf", Merge::kKeys},
    {"/etc.defaults/orvainfo.conf", Merge::kKeys},
    {"/etc/crontab", Merge::kLines},
    {"/usr/orva/etc/smb.conf", Merge::kSections},
};

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        v.push_back(line);
    }
    return v;
}

// The first group's value of a key, line or section stays.
std::string Merged(const std::string &before, const std::string &layer, Merge how)
{
    std::string out = before;
    std::set<std::string> seen;
    std::string section;
    for (const std::string &line : Lines(before)) {
        if (how == Merge::kKeys) {
            seen.insert(line.substr(0, line.find('=')));
        } else if (how == Merge::kLines || line.rfind("[", 0) == 0) {
            seen.insert(line);
        }
    }
    bool fSkip = false;
    for (const std::string &line : Lines(layer)) {
        if (how == Merge::kKeys) {
            if (seen.insert(line.substr(0, line.find('='))).second) {
                out += line + "\n";
            }
        } else if (how == Merge::kLines) {
            if (seen.insert(line).second) {
                out += line + "\n";
            }
        } else {
            if (line.rfind("[", 0) == 0) {
                fSkip = !seen.insert(line).second;
            }
            if (!fSkip) {
                out += line + "\n";
            }
        }
    }
    return out;
}

void LayGroup(const std::function<void()> &lay)
{
    std::vector<std::string> before;
    for (const auto &shared : kShared) {
        before.push_back(FileExists(shared.szPath) ? ReadFile(shared.szPath) : "");
        unlink(shared.szPath);
    }
    lay();
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string layer = FileExists(kShared[i].szPath) ? ReadFile(kShared[i].szPath) : "";
        WriteFile(kShared[i].szPath, Merged(before[i], layer, kShared[i].how), 0644);
    }
}

// The rows below the build, as the upgrades to it ran them.
void RunRowsBelow(uint32_t build)
{
    for (const CONFIGUPDATE *pRow = gConfigUpdateTable; pRow->step != nullptr; ++pRow) {
        if (pRow->build != 0 && pRow->build < build) {
            EXPECT_EQ(pRow->step(), 0) << "the row of build " << pRow->build << " fails on the old build's files";
        }
    }
}

}  // namespace

void WriteVersionFile(const std::string &path, uint32_t build)
{
    WriteFile(path, "majorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"1\"\nbuildnumber=\"" +
                        std::to_string(build) + "\"\n",
              0644);
}

void LayOldBuildSettings(uint32_t build)
{
    // The database mounts the volume and writes the settings whole: first.
    LayOldDatabase();
    // The domain member's smb.conf and name service before the accounts'.
    LayGroup(LayMigrationOldBuild);
    // The host of the backup rows (its static eth0 in place of the wireless
    // model's bridged one), with the bond of the network rows.
    bkpconftest::LayHost();
    AddLinks({"bond0"});
    // The bond is the unit's first card: the backup rows read its address.
    WriteFile("/etc/sysconfig/network-scripts/ifcfg-bond0",
              "DEVICE=bond0\nBOOTPROTO=static\nIPADDR=10.1.0.5\nNETMASK=255.255.255.0\n", 0644);
    bondtest::RouteTableFile("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                             "bond0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    InstallServiceStandIns();
    InstallProcessList();
    SetServiceExit("S23ntpd.sh", 0);

    LayGroup(LayApplianceSettings);
    LayGroup(LayOldSettingsBuild);
    LayGroup([] { LayOldNetworkBuild("Europe/Berlin"); });
    LayGroup(syssteps::LayOldSystemFiles);
    LayGroup(LayOldWebAndIscsi);
    // The settings-only group wrote the shadow and Samba password files of
    // its own: the account files again, with that group's old modes.
    accountsfixture::LayOldAccountFiles();
    chmod("/etc/shadow", 0644);
    chmod(accountsfixture::kSmbPasswd, 0606);
    // The SNMP agent on, with a configuration of an old build; the FTP
    // server's automatic blocking on, an address it blocked in hosts.deny.
    LayGroup([] {
        WriteFile("/etc/orvainfo.conf", "runsnmpd=\"yes\"\nftpipautodeny=\"yes\"\n", 0644);
        WriteFile("/usr/orva/etc/snmpd.conf", "syslocation rack\n", 0644);
        WriteFile("/etc/hosts.deny", "ALL: 10.0.0.5\n" + ReadFile("/etc/hosts.deny"), 0644);
    });

    RunRowsBelow(build);
}

std::vector<std::string> OldBuildSecrets()
{
    std::vector<std::string> secrets;
    for (const std::string &plain : {std::string(kOldEventPass), std::string("sms5ecret"), std::string("db5ecret")}) {
        secrets.push_back(plain);
        secrets.push_back(bkpconftest::StoredSecret(plain));
    }
    secrets.push_back(TextBase64("sms5ecret"));
    secrets.push_back(bkpconftest::StoredSecret("pw2"));
    for (const RawSecret &raw : RawSecrets(1)) {
        secrets.push_back(raw.plain);
        secrets.push_back(raw.raw);
    }
    // The iSCSI CHAP secrets and the Samba hash of the accounts.
    secrets.push_back("chapsecret12");
    secrets.push_back("ignoredsecret");
    secrets.push_back("8846F7EAEE8FB117AD06BDD830B7586C");
    return secrets;
}

const std::vector<std::string> &OldBuildFolders()
{
    static const std::vector<std::string> folders = {
        "/etc", "/etc.defaults", "/usr/orva/etc", "/usr/local/etc", "/usr/orva/postbay/etc", "/var/spool",
        "/var/packages", "/volume1", "/var/services", "/var/database",
    };
    return folders;
}

}  // namespace novatortest

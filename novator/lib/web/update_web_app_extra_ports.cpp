#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/firewall.h"
#include "orva/hash.h"
#include "orva/service.h"

namespace {

const char kDefName[] = "orva_apachesys.sc";
const char kInstalled[] = "/usr/orva/etc/services.d/orva_apachesys.sc";

struct ExtraPort {
    const char *szSection;
    const char *szSwitch;
    const char *szPortKey;
    const char *szDefaultPort;
    const char *szOldName;  // renamed or removed here; null: renamed before
    const char *szTitle;
    const char *szTitleKey;
    const char *szDesc;
    const char *szDescKey;
};

constexpr ExtraPort kPorts[] = {
    {"ORVA.PVB.App.Docbay3.Instance_http", "customizeddocbay", "cdy_httpport", "7000", nullptr, "Docbay (Extra)",
     "firewall:firewall_service_opt_file_extra", "Extra HTTP port", "firewall:firewall_service_desc_file_extra"},
    {"ORVA.PVB.App.Docbay3.Instance_https", "cdy_httpsenable", "cdy_httpsport", "7001", nullptr, "Docbay (Extra)",
     "firewall:firewall_service_opt_file_extra", "Additional HTTPS port",
     "firewall:firewall_service_desc_file_https_extra"},
    {"ORVA.PVB.Watchbay_http", "cwb_enable", "WatchbayPort", "9900", "watchbay_extra", "Watchbay",
     "firewall:firewall_service_opt_surveillance_extra", "HTTP (Additional port)",
     "firewall:firewall_service_desc_surveillance_extra"},
    {"ORVA.PVB.Watchbay_https", "cwb_httpsenable", "secure_WatchbayPort", "9901", "watchbay_https_extra", "Watchbay",
     "firewall:firewall_service_opt_surveillance_extra", "HTTPS (Additional port)",
     "firewall:firewall_service_desc_surveillance_https_extra"},
};

bool HasKey(const char *szKey)
{
    return OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, nullptr, 0, 0) != 0;
}

// A missing switch counts as on.
bool SwitchOn(const char *szKey)
{
    char szValue[16] = {};
    const int rc = OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szValue, sizeof(szValue), 0);
    return rc == 0 || (rc > 0 && strcasecmp(szValue, "yes") == 0);
}

// The port goes into a firewall definition: only a decimal port 1 to 65535
// is taken as it is.
std::string Port(const ExtraPort &port)
{
    char szValue[16] = {};
    const int rc = OLIBCFileGetKeyValue(ORVA_INFO_CONF, port.szPortKey, szValue, sizeof(szValue), 0);
    if (rc == 0) {
        return port.szDefaultPort;
    }
    const std::string_view value(rc > 0 ? szValue : "");
    bool fOk = !value.empty() && value.size() <= 5 && value[0] != '0' &&
               value.find_first_not_of("0123456789") == std::string_view::npos;
    if (fOk && atol(szValue) > 65535) {
        fOk = false;
    }
    if (!fOk) {
        ORVA_LOG("invalid %s, use the default port %s", port.szPortKey, port.szDefaultPort);
        return port.szDefaultPort;
    }
    return szValue;
}

std::string Section(const ExtraPort &port, const std::string &portValue)
{
    std::string text = std::string("[") + port.szSection + "]\n";
    text += std::string("title=\"") + port.szTitle + "\"\n";
    text += std::string("title_key=\"") + port.szTitleKey + "\"\n";
    text += std::string("desc=\"") + port.szDesc + "\"\n";
    text += std::string("desc_key=\"") + port.szDescKey + "\"\n";
    text += "port_forward=\"yes\"\n";
    text += "dst.ports=\"" + portValue + "/tcp\"\n";
    return text;
}

// True when the firewall folder holds files to edit; without any there is
// nothing to rename or remove.
bool FirewallHasFiles()
{
    DIR *pDir = opendir(ORVA_FIREWALL_DIR);
    if (pDir == nullptr) {
        return false;
    }
    bool fAny = false;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
            fAny = true;
            break;
        }
    }
    closedir(pDir);
    return fAny;
}

// The names hold no character sed reads specially: each old one becomes
// the new one wherever it stands.
bool Rename(const char *szOld, const char *szNew)
{
    const std::string expr = std::string("s/") + szOld + "/" + szNew + "/g";
    const char *rgszDirs[] = {ORVA_FIREWALL_DIR};
    const std::string_view from(szOld);
    return UPDTIBusyboxFindSed(rgszDirs, 1, nullptr, expr.c_str(), [from, szNew](const std::string &text) {
               std::string out;
               size_t at = 0;
               for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
                   out.append(text, at, hit - at).append(szNew);
               }
               return out.append(text, at, std::string::npos);
           }) == 0;
}

// Writes the definition in a folder of root's own: a fixed name in "/tmp"
// could be a link planted by anyone.
bool WriteDefinition(const std::string &text, char *szDir, bool *pfDirMade, std::string *pPath)
{
    if (mkdtemp(szDir) == nullptr) {
        ORVA_LOG("Failed to open %s (%s)", szDir, strerror(errno));
        return false;
    }
    *pfDirMade = true;
    *pPath = std::string(szDir) + "/" + kDefName;
    const int fd = open(pPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        ORVA_LOG("Failed to open %s (%s)", pPath->c_str(), strerror(errno));
        return false;
    }
    const bool fOk = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int err = errno;
    if (close(fd) != 0 || !fOk) {
        ORVA_LOG("Failed to write %s (%s)", pPath->c_str(), strerror(fOk ? errno : err));
        return false;
    }
    return true;
}

bool Install(const std::string &text)
{
    char szDir[] = "/tmp/orva_apachesys.XXXXXX";
    std::string path;
    bool fDirMade = false;
    bool fInstalled = false;
    if (WriteDefinition(text, szDir, &fDirMade, &path)) {
        fInstalled = ORVAServiceConfInstall(path.c_str(), 1) >= 0;
        if (!fInstalled) {
            ORVA_LOG("install configue file fail! (%s)\n", kDefName);
        }
    }
    if (!path.empty()) {
        unlink(path.c_str());
    }
    if (fDirMade) {
        rmdir(szDir);
    }
    return fInstalled;
}

bool ReadInstalled(std::string *pText)
{
    const int fd = open(kInstalled, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("Failed to open %s (%s)", kInstalled, strerror(errno));
        return false;
    }
    char rgb[4096];
    ssize_t cb;
    while ((cb = read(fd, rgb, sizeof(rgb))) > 0) {
        pText->append(rgb, static_cast<size_t>(cb));
    }
    const int err = errno;
    close(fd);
    if (cb < 0) {
        ORVA_LOG("Failed to read %s (%s)", kInstalled, strerror(err));
        return false;
    }
    return true;
}

bool DefinitionHas(const std::string &text, const char *szSection)
{
    const std::string header = std::string("[") + szSection + "]\n";
    for (size_t at = text.find(header); at != std::string::npos; at = text.find(header, at + 1)) {
        if (at == 0 || text[at - 1] == '\n') {
            return true;
        }
    }
    return false;
}

// The service records in the firewall rules follow the definition: a port
// it holds gets its new name, a port it lacks loses its old record. Every
// edit finds nothing to do once made, so a run cut among them makes them
// all again.
int EditFirewall(const std::string &definition)
{
    if (!FirewallHasFiles()) {
        return 0;
    }
    int err = 0;
    if (!Rename("docbay_extra", "ORVA.PVB.App.Docbay3.Instance_http")) {
        ORVA_LOG("Fail to replace docbay_extra");
        err = -1;
    }
    if (!Rename("docbay_https_extra", "ORVA.PVB.App.Docbay3.Instance_https")) {
        ORVA_LOG("Fail to replace docbay_https_extra");
        err = -1;
    }
    for (const ExtraPort &port : kPorts) {
        if (port.szOldName == nullptr) {
            continue;
        }
        const bool fOn = DefinitionHas(definition, port.szSection);
        if (fOn && !Rename(port.szOldName, port.szSection)) {
            ORVA_LOG("Fail to replace %s", port.szOldName);
            err = -1;
        } else if (!fOn && ORVAFirewallServRemoveRec(port.szOldName) < 0) {
            ORVA_LOG("Remove service record in firewall rule fail![0x%04X %s:%d]", UPDT_ERR_ARGS);
            err = -1;
        }
    }
    return err;
}

// Every old key in one rewrite: a run cut among single removals would read
// the switches already gone as on. A key written twice loses one line per
// rewrite, hence the rounds.
bool RemoveKeys()
{
    for (int round = 0; round < 16; round++) {
        OLIBSZHASH *pshSet = OLIBCSzHashAlloc(64);
        OLIBSZHASH *pshRemove = OLIBCSzHashAlloc(1024);
        bool fAny = false;
        bool fOk = pshSet != nullptr && pshRemove != nullptr;
        for (const ExtraPort &port : kPorts) {
            for (const char *szKey : {port.szSwitch, port.szPortKey}) {
                if (fOk && HasKey(szKey)) {
                    fAny = true;
                    fOk = OLIBCSzHashSetValue(&pshRemove, szKey, "") >= 0;
                }
            }
        }
        fOk = fOk && (!fAny || OLIBCFileSetKeys(ORVA_INFO_CONF, pshSet, pshRemove, "%s=\"%s\"\n") >= 0);
        OLIBCSzHashFree(pshSet);
        OLIBCSzHashFree(pshRemove);
        if (!fOk) {
            ORVA_LOG("Failed to remove the extra port keys from %s[0x%04X %s:%d]", ORVA_INFO_CONF, UPDT_ERR_ARGS);
            return false;
        }
        if (!fAny) {
            return true;
        }
    }
    ORVA_LOG("Failed to remove the extra port keys from %s", ORVA_INFO_CONF);
    return false;
}

}  // namespace

// The extra ports of the web file manager and the surveillance application
// become firewall service definitions. The old keys go last: as long as one
// is left the conversion is not done, and a run that finds the definition
// installed takes the ports from it, not from keys that may be gone.
extern "C" int UpdateWebAppExtraPorts(void)
{
    bool fAnyKey = false;
    for (const ExtraPort &port : kPorts) {
        fAnyKey = fAnyKey || HasKey(port.szSwitch) || HasKey(port.szPortKey);
    }
    struct stat st;
    const bool fInstalled = lstat(kInstalled, &st) == 0;
    if (!fAnyKey && fInstalled) {
        ORVA_LOG("%s, err=%d", "UpdateWebAppExtraPorts", 0);
        return 0;
    }

    std::string definition;
    if (fInstalled) {
        if (!ReadInstalled(&definition)) {
            ORVA_LOG("%s, err=%d", "UpdateWebAppExtraPorts", -1);
            return -1;
        }
    } else {
        for (const ExtraPort &port : kPorts) {
            if (SwitchOn(port.szSwitch)) {
                definition += Section(port, Port(port));
            }
        }
        if (!Install(definition)) {
            ORVA_LOG("%s, err=%d", "UpdateWebAppExtraPorts", -1);
            return -1;
        }
    }
    int err = EditFirewall(definition);
    // Keys kept after a failed edit make the next run edit again.
    if (err == 0 && fAnyKey && UPDTIInfoLocked([](void *) { return RemoveKeys() ? 0 : -1; }, nullptr) != 0) {
        err = -1;
    }
    ORVA_LOG("%s, err=%d", "UpdateWebAppExtraPorts", err);
    return err;
}

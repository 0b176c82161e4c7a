#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "config_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

struct EventName {
    const char *szName;
    uint32_t event;
};
// Looked up in this order.
constexpr EventName kEvents[] = {
    {"before_service_start", UPDT_EVENT_BEFORE_SERVICE_START},
    {"before_network_start", UPDT_EVENT_BEFORE_NETWORK_START},
    {"before_space_assemble", UPDT_EVENT_BEFORE_SPACE_ASSEMBLE},
    {"before_envmond_start", UPDT_EVENT_BEFORE_ENVMOND_START},
    {"all", UPDT_EVENT_ALL},
};

}  // namespace

extern "C" int UPDTConfigUpgrade(const char *szVersionFile, const char *szEvent, int fMigration)
{
    if (szVersionFile == nullptr || szVersionFile[0] == '\0' || szEvent == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    uint32_t event = 0;
    for (const EventName &e : kEvents) {
        if (strcmp(szEvent, e.szName) == 0) {
            event = e.event;
            break;
        }
    }
    if (event == 0) {
        ORVA_LOG("bad parameters: %s", szEvent);
        return -1;
    }
    char szBuild[64] = {0};
    if (OLIBCFileGetKeyValue(szVersionFile, "buildnumber", szBuild, sizeof(szBuild), 0) <= 0) {
        ORVA_LOG("failed to get buildnumber from %s", szVersionFile);
        return -1;
    }
    long build = strtol(szBuild, nullptr, 10);
    if (build == 0) {
        ORVA_LOG("bad original version number: %s, event: %s", szBuild, szEvent);
        return -1;
    }
    ORVA_LOG("Original version number before upgrade: %s, event: %s", szBuild, szEvent);
    // A boot cut short runs the rows again: what the cut run's writers left
    // half-way goes first, so that no row takes it for a file of its own.
    UPDTIConfigLeftoversRemove(gConfigWriteFolders, gConfigSedFolders);
    return UPDTUpdateConfigByTable(static_cast<uint32_t>(build), event, fMigration) < 0 ? -1 : 0;
}

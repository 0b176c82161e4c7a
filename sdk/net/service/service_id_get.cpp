#include <strings.h>

#include "orva/errcheck.h"
#include "orva/service.h"

extern "C" int ORVAServiceIdGet(const char *szName)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr && szName[0] != '\0', 0);
    static const struct {
        const char *szName;
        int id;
    } rgNames[] = {
        {"web", ORVA_SERVICE_WEB},     {"photo", ORVA_SERVICE_PHOTO},
        {"NetBackup", ORVA_SERVICE_NETBACKUP}, {"video", ORVA_SERVICE_VIDEO},
        {"music", ORVA_SERVICE_MUSIC}, {"surveillance", ORVA_SERVICE_SURVEILLANCE},
        {"homes", ORVA_SERVICE_HOMES},
    };
    for (const auto &entry : rgNames) {
        if (strcasecmp(szName, entry.szName) != 0) {
            continue;
        }
        // Supported is filled before the link is read: an unreadable link
        // does not hide a supported service.
        ORVASERVICEINFO info{};
        ORVAServiceSettingGet(entry.id, &info);
        return info.fSupported == 1 ? entry.id : 0;
    }
    return 0;
}

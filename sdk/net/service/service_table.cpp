/*
 * Holds the fixed properties of the services, indexed by service id, which ORVAServiceSettingGet
 * reads.
 */
#include "service_internal.h"

// The position is the id: web is 1 and pgsql is 11, so reordering rows renumbers services. Name
// and link can differ, as with spool and its printer link. A key may serve several rows:
// supportmediaservice counts for photo, video and music.
const ServiceRow g_rgServiceTable[ORVA_SERVICE_ID_MAX + 1] = {
    {"", "", 0, 0, 0, 0, {}},
    {"web", "/var/services/web", 1, 0, 1, 1, {"supportweb"}},
    {"photo", "/var/services/photo", 1, 0, 1, 1, {"supportphoto", "supportmediaservice"}},
    {"NetBackup", "/var/services/NetBackup", 1, 0, 1, 1, {"netbkp"}},
    {"download", "/var/services/download", 0, 0, 1, 13, {"support_download"}},
    {"video", "/var/services/video", 1, 0, 1, 1, {"supportmediaservice"}},
    {"music", "/var/services/music", 1, 0, 1, 1, {"supportmediaservice", "support_audio", "supportitunes"}},
    {"mysql", "/var/services/mysql", 2, 0, 1, 1, {"supportmysql"}},
    {"spool", "/var/services/printer", 0, 1, 0, 1, {}},
    {"surveillance", "/var/services/surveillance", 1, 0, 1, 1, {"supportsurveillance"}},
    {"homes", "/var/services/homes", 1, 1, 0, 1, {}},
    {"pgsql", "/var/services/pgsql", 2, 1, 1, 1, {}},
};

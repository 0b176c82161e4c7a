// One plugin directory of an event.
#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "plugin_internal.h"

namespace orva {

int PluginScanDir(const char *szDir, int major, int minor, OLIBSZLIST **ppslPlugins)
{
    if (OLIBCFileCheckDir(szDir) != 1) {
        return 0;
    }
    OLIBSZLIST *pslNames = OLIBCSzListAlloc(1024);
    if (pslNames == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    auto freeNames = orva::ScopeExit([&] { OLIBCSzListFree(pslNames); });
    // Regular files by stat, so a link to one counts; the directory's own
    // order is kept.
    if (OLIBCFileEnumDir(szDir, nullptr, &pslNames, OLIB_FILE_ENUM_FILE) < 0) {
        ORVA_LOG("Plugin file enum fail!:%s[0x%04X %s:%d]", szDir, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    for (int i = 0; i < pslNames->nItem; i++) {
        char szPath[4096];
        int cch = snprintf(szPath, sizeof(szPath), "%s/%s", szDir, pslNames->item[i]);
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof(szPath) || PluginVersionTest(szPath, major, minor) != 1) {
            continue;
        }
        // An accepted plugin that cannot be listed would silently never run.
        if (OLIBCSzListPush(ppslPlugins, szPath) < 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace orva

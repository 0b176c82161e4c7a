#include "orva/share.h"

extern "C" ORVASHAREDB *ORVAShareDBOpen(void)
{
    ORVASHAREDB *pShareDb = nullptr;
    const int opened = ORVAShareDBOpenFile(&pShareDb, ORVA_SHAREDB_PATH);
    if (opened < 0) {
        return nullptr;
    }
    // A handle that opens is better than none: its check failing (smb.conf
    // unreadable) keeps the records it has.
    if (opened == 0) {
        ORVAShareDBCheckAndRebuild(&pShareDb);
    }
    return pShareDb;
}

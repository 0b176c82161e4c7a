/*
 * Runs the config rows in table order and then, when fMigration is set, the migration rows,
 * handing each one to UPDTUpdateConfigEntry.
 */
#include "config_internal.h"

namespace {

int WalkTable(const CONFIGUPDATE *pTable, uint32_t prevBuild, uint32_t event)
{
    int ret = 0;
    for (const CONFIGUPDATE *pRow = pTable; pRow->step != nullptr; ++pRow) {
        if (UPDTUpdateConfigEntry(pRow, prevBuild, event) < 0) {
            // A failed row is only remembered: the rows after it still run.
            ret = -1;
        }
    }
    return ret;
}

}  // namespace

int UPDTIUpdateConfigByTables(const CONFIGUPDATE *pConfig, const CONFIGUPDATE *pMigration, uint32_t prevBuild,
                              uint32_t event, int fMigration)
{
    int ret = WalkTable(pConfig, prevBuild, event);
    // The migration rows run even when a config row has failed.
    if (fMigration && WalkTable(pMigration, prevBuild, event) < 0) {
        ret = -1;
    }
    return ret;
}

extern "C" int UPDTUpdateConfigByTable(uint32_t prevBuild, uint32_t event, int fMigration)
{
    return UPDTIUpdateConfigByTables(gConfigUpdateTable, gMigrationUpdateTable, prevBuild, event, fMigration);
}

// Private helpers of the configuration upgrade.
#ifndef NOVATOR_CONFIG_INTERNAL_H
#define NOVATOR_CONFIG_INTERNAL_H

#include <stdint.h>

#include "novator/updt.h"

// Walks pConfig and then, with fMigration set, pMigration (each up to its
// end row) with the row rule of UPDTUpdateConfigEntry. 0, or -1 when any
// row failed; a failed row never stops the walk.
int UPDTIUpdateConfigByTables(const CONFIGUPDATE *pConfig, const CONFIGUPDATE *pMigration, uint32_t prevBuild,
                              uint32_t event, int fMigration);

#endif

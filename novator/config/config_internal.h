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

// A folder whose files a row edits with busybox `sed -i`, and the pattern
// of the names it edits (null: all).
typedef struct {
    const char *szDir;
    const char *szPattern;
} CONFIGSEDFOLDER;

extern const char *const gConfigWriteFolders[];  // ends with null
extern const CONFIGSEDFOLDER gConfigSedFolders[];  // ends with a null folder

// Removes what an interrupted earlier run left in the folders the rows
// write: the safe rewrite's temporary files in rgszFolders, busybox sed's
// beside the files it edits in pSed. Nothing else, links never. The number
// of files removed.
int UPDTIConfigLeftoversRemove(const char *const *rgszFolders, const CONFIGSEDFOLDER *pSed);

#endif

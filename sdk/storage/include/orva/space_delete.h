/* Deletion of a storage space. */
#ifndef ORVA_SPACE_DELETE_H
#define ORVA_SPACE_DELETE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Deletes the space at szPath (the first record when several match): its
 * virtual-space layers, then its logical volume (a space inside a pool), or
 * its volume group, arrays and space blocks; then rebuilds the map. 0 when
 * deleted or unknown; -1 when a step failed: a failed layer, group or array
 * removal stops there (no rebuild); a failed erasure of the blocks or a
 * failed rebuild is reported once the other steps ran. */
int ORVASpaceDelete(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif

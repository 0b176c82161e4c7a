/* Shared-folder sync hooks.
 *
 * The hooks tell the shared-folder sync tools (outside this system) about a
 * share that was renamed, moved, had its automatic mounting changed, or was
 * deleted. They run only when the defaults' support_r2r is "yes" (any case)
 * and every tool the hook may run is a regular file. A tool counts as having
 * failed only when it could not be run to an exit status (could not be
 * started, was ended by a signal, its status was lost): any exit status,
 * 255 for a tool that could not be executed included, is success. The
 * hooks never undo the share change: a failure is logged and answered -1. */
#ifndef ORVA_R2R_HOOKS_H
#define ORVA_R2R_HOOKS_H

#include "orva/share.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_R2R_RM_WATCHED_SHARE   "/usr/orva/bin/r2r_rmWatchedShare"
#define ORVA_R2R_ADD_WATCHED_SHARE  "/usr/orva/bin/r2r_addWatchedShare"
#define ORVA_R2R_SYNC_REALTIME_TASK "/usr/orva/bin/r2r_syncShareRealtimeTask"

/* After a share change from pOld to pNew. When the effective paths (for an
 * encrypted share its encrypted-data folder, else its path) differ: the
 * remove tool with the old name, old path, "1"/"0" (old share encrypted)
 * and "0", then the add tool with the new name, new path, "1"/"0" and "0".
 * When they are equal and only the automatic-mounting bit differs: the sync
 * tool with the new name. 0 when nothing had to be done (also for an old
 * record without a name) or the tools ran; -1 when one could not be run
 * (logged; the add tool is not run after a failed remove); 0x0D00 for NULL. */
int ORVABackupR2RWatchedShareUpdate(const ORVASHARE *pOld, const ORVASHARE *pNew);

/* After pShare was deleted: the remove tool with its name, path, "1"/"0"
 * (encrypted) and "1". 0, or -1 when the tool could not be run; 0x0D00 for
 * NULL. */
int ORVABackupR2RWatchedShareDelete(const ORVASHARE *pShare);

/* Compares the effective paths of two shares: 0 equal, 1 different, -1 when
 * an encrypted-data folder could not be had (logged "get encpath [name]
 * failed."). The records are not changed. 0x0D00 and -1 for NULL. */
int R2RIEffectivePathCompare(const ORVASHARE *pOld, const ORVASHARE *pNew);

#ifdef __cplusplus
}
#endif

#endif

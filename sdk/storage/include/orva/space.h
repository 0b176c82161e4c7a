/* Storage spaces: the storage locks (System V semaphores, one per action
 * type) that keep storage actions of several processes apart. */
#ifndef ORVA_SPACE_H
#define ORVA_SPACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Lock types, one bit each; a value with more than one bit names no lock.
 * Each has a lock file under "/tmp/space/lock/" whose ftok key (project id
 * 0) finds its semaphore. */
#define ORVA_SPACE_LOCK_BATCH             0x1u    /* "action_batch.lock" */
#define ORVA_SPACE_LOCK_LVM_VG            0x2u    /* "action_lvm_vg.lock" */
#define ORVA_SPACE_LOCK_ISCSI_PROGRESS    0x4u    /* "action_iscsi_progress.lock" */
#define ORVA_SPACE_LOCK_ISCSI_LUN_CONF    0x8u    /* "action_iscsi_lun_conf.lock" */
#define ORVA_SPACE_LOCK_ISCSI_TRG_CONF    0x10u   /* "action_iscsi_trg_conf.lock" */
#define ORVA_SPACE_LOCK_ISCSI_MAP_CONF    0x20u   /* "action_iscsi_mapping_conf.lock" */
#define ORVA_SPACE_LOCK_ISCSI_ACL_CONF    0x40u   /* "action_iscsi_acl_conf.lock" */
#define ORVA_SPACE_LOCK_SERVICE           0x80u   /* "action_service.lock" */
#define ORVA_SPACE_LOCK_LUNBKPFILE_CONF   0x100u  /* "action_lunbkpfile_conf.lock" */

/* Recorded when a storage lock is still taken when the time-out runs out. */
#define ORVA_ERR_SPACE_LOCK_TIMEOUT 0x2E00

/* Takes the lock of one type, waiting at most secTimeout seconds (0: one
 * attempt; -1: without limit; a signal handled meanwhile does not shorten
 * the wait). "/tmp/space" and "/tmp/space/lock" are made (0755) when
 * missing; an existing one must be a directory, not a link, owned by root or
 * the effective user. The lock file is made 0644 when missing, the semaphore
 * 0600 (only the user that made it can take the lock). The lock is not
 * counted: taking a type twice waits for oneself. The kernel releases it when
 * the holder exits. The semaphore id (0 or more), or -1: 0x0D00 for a type
 * that names no lock, 0x2E00 when the time ran out, other failures logged. */
int ORVASpaceLock(uint32_t type, int secTimeout);

/* Releases a lock taken by ORVASpaceLock. A negative id (the result of a
 * failed lock) only records 0x0D00, so callers may release unconditionally;
 * a failed release is logged. */
void ORVASpaceUnlock(int semid);

/* The lock file of the type, or null when no lock has that type (0 too). */
const char *ORVASpaceLockPathGet(uint32_t type);

#ifdef __cplusplus
}
#endif

#endif

/* Named locks: advisory whole-file locks on the lock files under "/tmp/lock/",
 * chosen by bits of a 32-bit mask and counted per process. */
#ifndef ORVA_LOCK_H
#define ORVA_LOCK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Lock bits, one per lock file "/tmp/lock/<name>". */
#define ORVA_LOCK_ORVAINFO        0x800u        /* "lock_orvainfo": /etc/orvainfo.conf */
#define ORVA_LOCK_PW              0x10u
#define ORVA_LOCK_GR              0x20u
#define ORVA_LOCK_RC              0x80u
#define ORVA_LOCK_HOST            0x100u
#define ORVA_LOCK_SMB             0x40u
#define ORVA_LOCK_EXPORTS         0x200u
#define ORVA_LOCK_NW              0x400u
#define ORVA_LOCK_APPLE           0x1000u
#define ORVA_LOCK_SNMP            0x2000u
#define ORVA_LOCK_WIN             0x4000u
#define ORVA_LOCK_TAPEBKP         0x8000u
#define ORVA_LOCK_CONNECT         0x10000u
#define ORVA_LOCK_USBIDMAP        0x20000u
#define ORVA_LOCK_DUSERUID        0x40000u
#define ORVA_LOCK_DUSERGID        0x80000u
#define ORVA_LOCK_FSTAB           0x100000u
#define ORVA_LOCK_HOTSWAP         0x200000u
#define ORVA_LOCK_SPACE           0x400000u
#define ORVA_LOCK_TTYS1           0x800000u
#define ORVA_LOCK_SRVMGR          0x1000000u
#define ORVA_LOCK_ORVAMOUNT       0x2000000u
#define ORVA_LOCK_LUNBKPTASK      0x4000000u
#define ORVA_LOCK_LUNBKP_ENV      0x8000000u
#define ORVA_LOCK_PKG             0x10000000u
#define ORVA_LOCK_FTP_CURRLOG     0x20000000u
#define ORVA_LOCK_SSHD_REFERNCE   0x40000000u
#define ORVA_LOCK_SFTP_CURRLOG    0x80000000u

/* The low four bits of a lock mask: the flock operation. */
#define ORVA_LOCK_OP_MASK         0xFu
#define ORVA_LOCK_SH              1u
#define ORVA_LOCK_EX              2u
#define ORVA_LOCK_NB              4u

/* Takes every lock whose bit is in uMask with the operation of its low four
 * bits (1 or 2, plus 4 for non-blocking), in table order. A lock this
 * process holds already only has its count raised; asking exclusively for
 * one held shared is refused at once. When not all can be had, those taken
 * are given back and the attempt is repeated every 50 ms for up to
 * secTimeout seconds (0: one attempt, -1: no limit). 0, or -1 with 0x0400
 * (0x0C00 or 0x0900 when the lock directory or a lock file cannot be made);
 * nothing of a failed request stays held. */
int OLIBCFileLock(uint32_t uMask, int secTimeout);
/* Gives back one count of every held lock in uMask (low four bits ignored);
 * the last count unlocks and closes the lock file. 0, or -1 when an unlock
 * (0x0500) or a close failed; the lock is freed all the same. */
int OLIBCFileUnlock(uint32_t uMask);
/* Makes "/tmp/lock/" (mode 0755) and every lock file exist, accepting only root's own (orva/ownfile.h). 0,
 * or -1 with 0x0C00 (directory, also one another user may change) or 0x0900 (a lock file). */
int OLIBCFileLockCheckDir(void);
/* Closes every lock file of this process without unlocking and clears the
 * counts: for a forked child, so that the locks stay with the parent. 0, or
 * -1 when a close failed. */
int OLIBCFileLockCloseAll(void);

#ifdef __cplusplus
}
#endif

#endif

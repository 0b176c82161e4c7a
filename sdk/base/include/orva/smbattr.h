/* The appliance kernel's SMB attributes: the bits of a file that SMB
 * clients see (archive, hidden, system), kept by the kernel beside the
 * ordinary stat record, and its private requests that set them. This module
 * alone knows where they live. A build for a stock kernel (CMake option
 * ORVA_APPLIANCE_KERNEL off) reports no bits and answers every request with
 * ENOSYS without making it. */
#ifndef ORVA_SMBATTR_H
#define ORVA_SMBATTR_H

#include <stdint.h>
#include <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of the word that follows the access time in the kernel's stat record. */
#define ORVA_SMB_ATTR_ARCHIVE  0x2u
#define ORVA_SMB_ATTR_HIDDEN   0x4u
#define ORVA_SMB_ATTR_SYSTEM   0x8u

/* The kernel's private fcntl commands that clear and set the archive bit,
 * and set the hidden and the system bit. */
#define F_CLRSMB_ARCHIVE  15
#define F_SETSMB_ARCHIVE  16
#define F_SETSMB_HIDDEN   17
#define F_SETSMB_SYSTEM   18

/* The private system call that sets a path's fourth time stamp (and its
 * modification time): ORVAUtime. */
#define ORVA_SYS_UTIME 402

/* ORVAUtime's argument, the form of utime with 32-bit times: the fourth
 * time stamp first, the modification time second. */
typedef struct _tag_ORVAUTIMBUF_ {
    int32_t actime;
    int32_t modtime;
} ORVAUTIMBUF;

/* The private system call that sets a path's Mac/SMB visibility, and its
 * two arguments. */
#define ORVA_SYS_SMB_VISIBILITY   403
#define ORVA_SMB_VISIBILITY_HIDDEN 17  /* 0x11 */
#define ORVA_SMB_VISIBILITY_SHOWN  20  /* 0x14 */

/* The SMB bits of a stat record filled by stat, fstat, lstat or fstatat
 * (0 on a stock kernel, and for NULL). */
uint32_t ORVASmbAttrGet(const struct stat *pSt);

/* Sets the archive bit of the file open on fd (F_SETSMB_ARCHIVE). The
 * request's result: 0, or -1 with errno (ENOSYS on a stock kernel). */
int ORVASmbArchiveSet(int fd);

/* The fourth time stamp of a stat record: the word that follows the change
 * time (0 or 0xFFFFFFFF: none; 0 on a stock kernel, and for NULL). */
uint32_t ORVASmbTime4Get(const struct stat *pSt);

/* Set the hidden (F_SETSMB_HIDDEN) and the system bit (F_SETSMB_SYSTEM) of
 * the file open on fd. The request's result: 0, or -1 with errno (ENOSYS
 * on a stock kernel). */
int ORVASmbHiddenSet(int fd);
int ORVASmbSystemSet(int fd);

/* System call 402 on szPath: pTimes->actime becomes its fourth time stamp,
 * pTimes->modtime its modification time. 0, or -1 with errno (ENOSYS on a
 * stock kernel; EINVAL for NULL). */
int ORVAUtime(const char *szPath, const ORVAUTIMBUF *pTimes);

/* Clears the archive bit of the file open on fd (F_CLRSMB_ARCHIVE). The
 * request's result: 0, or -1 with errno (ENOSYS on a stock kernel). */
int ORVASmbArchiveClear(int fd);

/* System call 403 on szPath with ORVA_SMB_VISIBILITY_HIDDEN or _SHOWN. 0,
 * or -1 with errno (ENOSYS on a stock kernel; EINVAL for NULL). */
int ORVASmbVisibilitySet(const char *szPath, int visibility);

#ifdef __cplusplus
}
#endif

#endif

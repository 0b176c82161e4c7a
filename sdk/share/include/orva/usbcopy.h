/* The destination share of the copy button: which shared folder receives
 * the copy of an attached USB disk or SD card ("usbcopyfolder" and
 * "sdcopyfolder" of "/etc/orvainfo.conf"), and the environment daemon's
 * signal whether it has room for the waiting device's data. */
#ifndef ORVA_USBCOPY_H
#define ORVA_USBCOPY_H

#include "orva/share.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copy kinds; every function refuses any other (0x0D00, -1). */
#define ORVA_USBCOPY_USB 1
#define ORVA_USBCOPY_SD  2

/* Signals to the environment daemon ("/var/run/envmond.pid"). */
#define ORVA_USBCOPY_SIG_ROOM    10  /* the destination has room */
#define ORVA_USBCOPY_SIG_NO_ROOM 12  /* it has not, or there is none */

/* Sets the destination to the share's name (NULL: clears it) under
 * lock_orvainfo (exclusive, 5 s), then tells the daemon: 12 when cleared;
 * for a device waiting in "/tmp/usbdiskapplying" 10 when the share's volume
 * has more room than the device's data uses, else 12; with no device waiting
 * "/usr/orva/bin/orvausbcam --detect" runs instead. 0, or -1 when the
 * setting could not be written (the daemon's answer never fails it). */
int USBCopySetDestFolder(int kind, const ORVASHARE *pShare);
/* The same, only while the key still holds szWas ("" for a missing key),
 * checked and written under one hold of the lock, so that a destination
 * chosen elsewhere since szWas was read stands: 1 set, 0 the key held another
 * value (nothing written, no signal), -1. */
int USBCopyReplaceDestFolder(int kind, const char *szWas, const ORVASHARE *pShare);
/* The destination's name into szBuf, first set to the default ("public",
 * or empty without it) when none is set or its share is gone, unless one was
 * chosen elsewhere meanwhile. 0 or -1. */
int USBCopyGetDestFolder(int kind, char *szBuf, int cbBuf);
/* When szCurrent equals the removed share's name and the key still holds it:
 * the default, or empty when the default itself was removed; 1 changed, 0
 * nothing to change (also a destination chosen elsewhere since), -1. */
int USBCopyResetShareFolder(int kind, const char *szCurrent, const char *szRemoved);
/* "public" when that share exists, else empty; 0 or -1. */
int USBCopySetFolderToDefault(int kind);
/* 1 with the default share's name in szBuf, 0 when it does not exist, -1. */
int CheckUsbDefaultFolderExist(int kind, char *szBuf, int cbBuf);
/* The destination key's value: above 0 found, 0 missing (szBuf ""), -1. */
int USBCopyFolderKeyGet(int kind, char *szBuf, int cbBuf);
/* Sends 10 or 12 to the daemon on appliances with "usbcopy" or "sdcopy"
 * of the factory settings "yes"; 0, or -1 (nothing sent). */
int USBCopySignalDaemon(int sig);

#ifdef __cplusplus
}
#endif

#endif

#ifndef ORVA_USBCOPY_INTERNAL_H
#define ORVA_USBCOPY_INTERNAL_H

#include "orva/usbcopy.h"

/* The keys of one copy kind. */
struct USBCOPYKEYS {
    const char *szFolderKey;  /* destination share in "/etc/orvainfo.conf" */
    const char *szDevKey;     /* waiting device in "/tmp/usbdiskapplying" */
    const char *szPathKey;    /* where the device's data is mounted */
};

/* The keys of kind 1 or 2; NULL for any other kind. */
const USBCOPYKEYS *USBCopyKeysGet(int kind);

/* USBCopySetFolderToDefault, with szWas only while the key still holds it
 * (USBCopyReplaceDestFolder): 1 set, 0 the key held another value, -1. The
 * default share is looked up before the settings file's lock is taken, as
 * the share set takes the two. */
int USBCopyFolderToDefaultIf(int kind, const char *szWas);

#define USBCOPY_APPLYING_FILE "/tmp/usbdiskapplying"
#define USBCOPY_DEFAULT_SHARE "public"
#define USBCOPY_DETECT_TOOL   "/usr/orva/bin/orvausbcam"
#define USBCOPY_DAEMON_PID    "/var/run/envmond.pid"

#endif

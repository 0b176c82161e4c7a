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

#define USBCOPY_APPLYING_FILE "/tmp/usbdiskapplying"
#define USBCOPY_DEFAULT_SHARE "public"
#define USBCOPY_DETECT_TOOL   "/usr/orva/bin/orvausbcam"
#define USBCOPY_DAEMON_PID    "/var/run/envmond.pid"

#endif

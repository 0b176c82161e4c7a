/* Private helpers of the recycle-bin switches. */
#ifndef ORVA_SHARE_RECYCLE_INTERNAL_H
#define ORVA_SHARE_RECYCLE_INTERNAL_H

#include <stdint.h>

/* The home folders' recycle bin lives in the system settings, not in a
 * share record. */
#define SHARE_RECYCLE_HOME_NAME "home"
#define SHARE_RECYCLE_HOME_KEY  "enable_homeshare_recyclebin"

/* Sets or clears uBit in the status of share szName and stores the record
 * through the share set; with fOnlyWhenDiffers nothing is done when the bit
 * already has the wanted value. 0 or -1. */
int ShareRecycleBitSet(const char *szName, uint32_t uBit, int on, int fOnlyWhenDiffers);

#endif

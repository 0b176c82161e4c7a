/* External ports, serial numbers and the fan table. */
#ifndef ORVA_EXTERNAL_H
#define ORVA_EXTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Port kinds of a disk. */
#define ORVA_PORT_NONE     0
#define ORVA_PORT_INTERNAL 1  /* "hd" and a letter */
#define ORVA_PORT_USB      4  /* "sd" and a letter */
#define ORVA_PORT_BOOT     5  /* the boot flash device */

/* Fan-mode types of ORVAFanModeTypeGet. */
#define ORVA_FAN_MODE_TYPE_NONE     0
#define ORVA_FAN_MODE_TYPE_INTERNAL 1  /* modes 0, 1, 2 */
#define ORVA_FAN_MODE_TYPE_EBOX     2  /* modes 3, 4: the expansion box */
#define ORVA_FAN_MODE_TYPE_OTHER    3  /* mode 5 */

/* The port kind of a disk or partition path: ORVA_PORT_BOOT for the boot
 * flash device; otherwise, once `usbportcfg` of "/etc.defaults/orvainfo.conf"
 * could be read (once per process), ORVA_PORT_USB for "sd" names,
 * ORVA_PORT_INTERNAL for "hd" names, else ORVA_PORT_NONE (also while the key
 * is missing, and for NULL). */
int ORVAExternalDiskPortCheck(const char *szPath);

/* Pushes the names ("hda"; "sdb", "sdc", ... by `usbportcfg`) of the
 * existing disks of a port kind (ORVA_PORT_INTERNAL or ORVA_PORT_USB) onto
 * *ppslNames and sorts it. 0, or -1. */
int ORVAExternalDiskPortEnum(int portKind, OLIBSZLIST **ppslNames);

/* The kernel's serial numbers ("/proc/sys/kernel/orva_serial",
 * "/proc/sys/kernel/orva_custom_serial"): at most cbSize - 1 characters, cut
 * at the line end and terminated inside the buffer, so pass a buffer one
 * larger than the characters needed. 0, or -1 for a NULL buffer, a size below
 * 1 or a file that cannot be read. */
int ORVASerialNumberGet(char *szSerial, int cbSize);
int ORVACustomSerialNumberGet(char *szSerial, int cbSize);

/* Fan-table types of ORVAFanTypeCheck. */
#define ORVA_FAN_TABLE_UNKNOWN   0  /* the factory defaults cannot be read */
#define ORVA_FAN_TABLE_NO_DUAL   1  /* no `support_fan_adjust_dual_mode` key */
#define ORVA_FAN_TABLE_DUAL_NO   2  /* dual mode "no" */
#define ORVA_FAN_TABLE_OLDER     3  /* a model of the older fan table */
#define ORVA_FAN_TABLE_CURRENT   4  /* any other model */

/* The fan table of this model, from "/etc.defaults/orvainfo.conf"
 * (ORVA_FAN_TABLE_*). */
int ORVAFanTypeCheck(void);

/* The fan-mode type of a fan mode (ORVA_FAN_MODE_TYPE_*). */
int ORVAFanModeTypeGet(int fanMode);

/* Stores the fan mode's setting ("low_stop" for mode 2, "low" for 1 and 4,
 * "high" otherwise) as `fan_config_type_internal` or `fan_config_type_ebox`
 * of "/etc/orvainfo.conf" and signals the environment daemon (46 or 48).
 * 0, or -1 (also for modes of no internal or expansion-box fan). */
int ORVAFanConfigSet(int fanMode);

#ifdef __cplusplus
}
#endif

#endif

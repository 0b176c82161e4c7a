// Private helpers of the system, schedule and iSCSI steps.
#ifndef NOVATOR_LIB_SYSTEM_INTERNAL_H
#define NOVATOR_LIB_SYSTEM_INTERNAL_H

#include "../common/common_internal.h"
#include "orva/power.h"

// The initiator name of the access list granted to every migrated target,
// under a naming authority of the reserved ".invalid" domain.
#define UPDT_ISCSI_DEFAULT_INITIATOR "iqn.2000-01.invalid.orva:default.acl"

// The appliance-settings key that records the default fan speed's
// conversion: on the current fan table the conversion is not idempotent.
#define UPDT_FAN_DEFAULT_KEY "novator_fan_default_set"

extern "C" {
/* Turns the numeric code page of szKey in "/etc/orvainfo.conf" into its
 * language code; a value that already is one is kept. */
// 0, or -1 when the language code could not be written (the number stays
// for the next run).
int UpgradeCodePageByKey(const char *szKey);
/* Reads an old power-on date "hour:minute,d0,...,d6" into the entry's hour
 * (0 when outside 0..23), minute (0 when outside 0..59) and days (bit k for
 * each flag k not 0); enabled is left alone. 0, or -1 when the text does
 * not give all nine numbers or a number does not fit an int. */
int UPDTPowerOnDateParse(const char *szDate, POWER_SCHED_ENTRY *pEntry);
}

#endif

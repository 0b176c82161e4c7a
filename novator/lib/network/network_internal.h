// Private helpers of the network, FTP, time and service steps.
#ifndef NOVATOR_LIB_NETWORK_INTERNAL_H
#define NOVATOR_LIB_NETWORK_INTERNAL_H

#include "../common/common_internal.h"

// The NTP server an old build set by default, and the one that replaces it.
#define UPDT_NTP_SERVER_OLD "time.vendor.example"
#define UPDT_NTP_SERVER_NEW "pool.time.example"

// The appliance-settings key that keeps the SNMP daemon's local read-only
// community, made once per unit.
#define UPDT_SNMP_COMMUNITY_KEY "novator_snmp_community"

// The auto-block service's list of login failures.
#define UPDT_LOGIN_FAIL_LIST "/tmp/login_fail.list"

extern "C" {
/* Turns an adaptive-load-balancing bond0 into an active-backup one: 0, or
 * -1 when the mode could not be changed. */
int UPDTRemoveALB(void);
/* Converts a deny list of 8-byte IPv4 records into 44-byte records of
 * address text, keeping its owner and mode: 0 (also when missing, empty or
 * already converted) or -1 (also for a link or what is not a regular file,
 * for a list in a folder others may write that is not root's own with one
 * name (OLIBCFileOwnOpen), one above 16 MiB, or one whose lock stays held
 * past the auto-block service's time-out). */
int UPDTConvertDenyFile(const char *szPath);
/* Moves the FTP deny list into the auto-block list: 0 or -1. */
int AutoBlockConvertFTPBlockIP(void);
}

#endif

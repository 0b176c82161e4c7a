/* Time zone and NTP: the NTP switches and servers of the appliance settings
 * file and "/etc/ntp.conf", the installed time zone, the local date. */
#ifndef ORVA_TIMEZONE_H
#define ORVA_TIMEZONE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_NTP_CONF      "/etc/ntp.conf"
#define ORVA_ZONE_DIR      "/usr/share/zoneinfo/Timezone/"
#define ORVA_ZONE_LIST     "/usr/share/zoneinfo/Timezone/tzlist"
#define ORVA_LOCALTIME     "/etc/localtime"
#define ORVA_TZ_FILE       "/etc/TZ"
#define ORVA_CLOCK_CONF    "/etc/sysconfig/clock"
#define ORVA_NTPD_SCRIPT   "/usr/orva/etc/rc.d/S23ntpd.sh"

#define ORVA_ERR_TIME_ZONE_COPY 0x8000  /* the zone file could not be copied */
#define ORVA_ERR_TIME_LOCAL     0x8100  /* the local time cannot be had */

typedef struct {
    uint32_t fNtpClient;      /* run_ntp_client */
    char szPeriod[10];        /* ntpdate_period, as stored */
    char szServer[64];        /* ntpdate_server */
    char szServerBackup[64];  /* ntpdate_server_backup */
    uint32_t fNtpServer;      /* run_ntp_server */
} ORVANTP;

typedef struct {
    int32_t year;
    int32_t month;   /* 1..12 */
    int32_t day;     /* 1..31 */
    int32_t hour;
    int32_t minute;
    int32_t second;  /* 0..60 */
} ORVATIMEDATE;

/* 1, or -1 (lock 0x0400, release 0x0500; null pointer without a code). */
int ORVANtpGet(ORVANTP *pNtp);
/* 1; -4 lock busy; -3 the local-clock server line failed; -1 otherwise
 * (also a failed key write, after the release and without a restart).
 * Of the "restrict" lines only the four standard access lines and the line
 * written for the server stored before ("restrict <ntpdate_server>") are
 * the store's; every other stays as it stands.
 * Server texts holding CR or LF are refused with 0x0D00 before anything. */
int ORVANtpSetEx(const ORVANTP *pNtp);
int ORVANtpSet(const ORVANTP *pNtp);
/* Replaces the first non-comment line of ntp.conf holding szPattern (added
 * when none), or removes it when szNewLine is null. Empty patterns and texts
 * holding CR or LF are refused (0x0D00). 0 or -1. */
int ORVANtpConfUpdate(const char *szPattern, const char *szNewLine);
/* 0 or -1; *pcbNeeded gets the value's size with its NUL (0 when unset). */
int ORVAZoneGet(char *szZone, int cbZone, int *pcbNeeded);
int ORVAZoneIsDayLightSaving(int *pfDst);
/* 1 or -1. Names that are empty, absolute, hold "." or ".." components or
 * characters other than letters, digits, "/", "_", "-", "+" are refused
 * like a missing zone (0x0D00). */
int ORVAZoneSet(const char *szZone, int fDst);
/* 0, or -1 with 0x8100. */
int ORVATimeDateGet(ORVATIMEDATE *pTimeDate);

#ifdef __cplusplus
}
#endif

#endif

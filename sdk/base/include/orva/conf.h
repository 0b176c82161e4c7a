/* The appliance settings file "/etc/orvainfo.conf" and its factory defaults
 * "/etc.defaults/orvainfo.conf". */
#ifndef ORVA_CONF_H
#define ORVA_CONF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_INFO_CONF           "/etc/orvainfo.conf"
#define ORVA_INFO_CONF_DEFAULTS  "/etc.defaults/orvainfo.conf"

/* Sets szKey to szValue in "/etc/orvainfo.conf" as "%s=\"%s\"\n", under the
 * settings lock (exclusive, up to 5 seconds). 0, or -1 (0x0D00 for NULL or
 * a value with a line break, the lock's or the writer's code otherwise). */
int OLIBCINFOSetKeyValue(const char *szKey, const char *szValue);
/* The code-page id of the system language: `codepage_mediaservice` for
 * kind 4, else `codepage`, of "/etc/orvainfo.conf". 0 with *pidCodePage
 * set, or -1. */
int OLIBCCodePageGet(int kind, int *pidCodePage);
/* `maxdisks` of the defaults; 0 when it cannot be read. */
int OLIBCINFOMaxDisksGet(void);
/* 1 when szKey of the defaults is "yes" (any case), else 0. */
int OLIBCINFOIsYes(const char *szKey);
/* 1 when the model supports RAID (`supportraid` of the defaults begins
 * with "yes"), else 0. */
int OLIBCINFOSupportRaid(void);

#ifdef __cplusplus
}
#endif

#endif

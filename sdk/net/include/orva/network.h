/* Network interfaces: link information and MTU. */
#ifndef ORVA_NETWORK_H
#define ORVA_NETWORK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longest interface name accepted (the kernel keeps 15 of them). */
#define ORVA_NET_IFNAME_MAX 16

/* An Ethernet link. Fields a call does not reach keep the caller's values. */
typedef struct {
    int32_t speed;   /* Mb/s: 10, 100, 1000 or 10000; -1 for another reported value */
    int32_t duplex;  /* 0 half, 1 full, -1 for another reported value */
    int32_t mtu;     /* bytes; -1 when it could not be read */
} ORVAETHINFO;

/* Sets the running interface's MTU when its link runs at 1000 or 10000 Mb/s
 * (then waits 5 seconds for the link to settle) and stores szMtu as the
 * key "<ifname>_mtu" of "/etc/orvainfo.conf" in every case. 0, or -1 when a
 * step failed. */
int ORVANetSetMTUValue(const char *szMtu, const char *szIfName);
/* Link speed, duplex and MTU of the interface. 0 or -1. */
int ORVANetGetEthInfo(ORVAETHINFO *pEthInfo, const char *szIfName);
/* The interface's current MTU (above 0), or -1. */
int ORVANetGetMTUSetting(const char *szIfName);
/* Sets the MTU of the running interface to the decimal value of szMtu. 0 or -1. */
int ORVANetSetMTUEth(const char *szMtu, const char *szIfName);
/* Stores szMtu as "<ifname>_mtu" in "/etc/orvainfo.conf" under the settings
 * lock. 0 or -1. */
int ORVANetConfSetMTUValue(const char *szMtu, const char *szIfName);
/* The parent interface of szIfName into the 16-byte szMaster; interfaces
 * here have none: 0, nothing written. */
int ORVANetMasterIfGet(const char *szIfName, char *szMaster);

#ifdef __cplusplus
}
#endif

#endif

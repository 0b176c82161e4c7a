/* Network interfaces: link information and MTU. */
#ifndef ORVA_NETWORK_H
#define ORVA_NETWORK_H

#include <stdint.h>
#include <sys/select.h>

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

/* ---- Interfaces ---------------------------------------------------------- */

/* One listed interface. Fields a request could not fill keep the caller's
 * values. */
typedef struct {
    char szName[16];
    uint8_t abHwAddr[6];
    char szAddr[70];        /* current IPv4 address, dotted */
    int32_t running;        /* 2 when the interface runs, else 0 */
    int32_t flags;          /* the 16-bit interface flags, sign-extended */
    uint8_t abUnused[12];   /* never filled by the list */
    char szNetmask[20];     /* current netmask, dotted */
} ORVANETINFO;

/* One network card with its configured addresses. */
typedef struct {
    uint32_t kind;          /* 1 static (its ifcfg file), 0 DHCP */
    uint32_t running;       /* 1 when running */
    char szName[16];
    uint8_t abHwAddr[6];
    char szIPAddr[20];      /* IPADDR */
    char szNetmask[20];     /* NETMASK */
} ORVANETCARD;

/* Kinds of the list: every kind takes interfaces that are up and neither
 * loopback, point-to-point nor a bridge port. */
#define ORVA_NET_KIND_PORTS     1   /* also no bond master */
#define ORVA_NET_KIND_ADDRESSED 2   /* also not enslaved */
#define ORVA_NET_KIND_ALL       3   /* (and any kind above 4 or below 0) */

/* Up to nMax interfaces of the kind, in name order, into rgInfo (null:
 * only counted); only the first 32 names of "/proc/net/dev" are looked at.
 * The count, or -1 (0x0D00 for a negative nMax or kind 0 or 4; no code when
 * the interface table or a socket cannot be had). */
int OLIBNetGetInterfaceInfo(ORVANETINFO *rgInfo, int nMax, int kind);
/* 1 when szIfName is among the listed interfaces of the kind, else 0
 * (0xBC00 when not listed, 0x0D00 for a null name). */
int ORVANetIsDevTypeMatch(const char *szIfName, int kind);
/* 1 when the interface is a bridge port, else 0. */
int ORVANetIsBridgePort(const char *szIfName);
/* Fills pCard from card iCard of the sorted kind-2 list, or, with szIP,
 * from the listed interface whose configured address is szIP. 1 filled,
 * 0 no such card, -1 failure (0x0D00, 0x0400 lock busy for 5 s, 0x0200). A
 * card whose configured values are missing gives -1 with its name, hardware
 * address and running flag filled. */
int ORVANetGetCard1(int iCard, const char *szIP, ORVANETCARD *pCard);
/* The configuration kind, IPADDR and NETMASK of the interface into pCard
 * (a DHCP interface's lease file is waited for up to 3 s). 0, or -1 when a
 * value is missing (0x0D00, 0x0400). */
int ORVANetGetIfIPConfig(const char *szIfName, ORVANETCARD *pCard);
/* The configured IPv4 address of a listed kind-2 interface into szIP. 1
 * found; 0 not such an interface (szIP zeroed); -1 failure (szIP empty). */
int ORVALnxGetIP(const char *szIfName, char *szIP, int cbIP);
/* 1 when the interface's BOOTPROTO is "dhcp", else 0. An existing ifcfg
 * file without a BOOTPROTO value gets "BOOTPROTO=static"; no file is made. */
int BlORVALnxIsDHCP(const char *szIfName);
/* The host name up to its first '.' into szHost (at least 64 bytes). 1, 0
 * for an empty name, -1 (0x0D00, 0x0400, 0x8100). */
int ORVALnxGetHostname(char *szHost);
/* The current IPv4 address and netmask in network byte order. 1, or 0 (no
 * error code) when either cannot be had or the name has 16 characters or
 * more; the outputs are written only on 1. */
int ORVANetIfAddrMaskGet(const char *szIfName, uint32_t *puAddr, uint32_t *puNetmask);
/* Removes each of the nNames 16-byte names from rgInfo, moving the last
 * record into the hole; *pnCount drops by one per removal. 0, or -1 with
 * 0x0D00 (null count, or nNames negative or above the count). */
int NetIfListRemoveNames(ORVANETINFO *rgInfo, int *pnCount, const char (*rgszNames)[16], int nNames);

/* ---- Address texts, resolution, connectivity ----------------------------- */

/* One resolved address. */
typedef struct {
    char szAddr[46];        /* dotted IPv4 */
    int32_t family;         /* always AF_INET (2) */
} ORVANETRESOLVE;

/* Splits a dotted IPv4 text (C integer literals; only its first 31
 * characters count) into rgParts, each part stored as it is read. 4, or the
 * number of parts properly followed by '.' with 0x1000 (0x0D00 for a null
 * argument). Parts beyond 32 bits saturate. */
int ORVANetSepIP(const char *szIP, int32_t rgParts[4]);
/* 1 when the text is a unicast IPv4 address (first part 1..223 but not 127,
 * others 0..255), else 0 (0x1000 when a part is out of range). */
int ORVANetIsIPAddr(const char *szIP);
/* The IPv4 addresses of szHost into rgRes (null: counted only), zeroed
 * first. Without fCountAll the count stored; with it, also every answer
 * after the array filled up. A bare name (no '.' nor ':') the resolver
 * does not know is looked up by NetBIOS. Never -1. */
int ORVANetResolveHost(const char *szHost, ORVANETRESOLVE *rgRes, int nRes, int fCountAll);
/* The same with a TCP port (-1: none) for the resolver. */
int NetResolveHostPort(const char *szHost, int port, ORVANETRESOLVE *rgRes, int nRes, int fCountAll);
/* NetBIOS lookup by "/usr/orva/bin/nmblookup": up to nRes answers into
 * rgRes; the count stored (0 when the program cannot be run). A host
 * beginning with '-' is not looked up (it would be an option). */
int NetNmbLookup(const char *szHost, ORVANETRESOLVE *rgRes, int nRes);
/* 1 when a TCP connection to the host's port completes within secTimeout
 * seconds per address (resolver answers, then NetBIOS answers); a completed
 * wait sends one zero byte. Else 0. */
int ORVANetIsConnected(const char *szHost, int port, int secTimeout);
/* 1 when fd is marked in the read or write set (either may be null) and has
 * no pending error. */
int NetConnectDone(int fd, fd_set *pReadSet, fd_set *pWriteSet, fd_set *pExceptSet);

#ifdef __cplusplus
}
#endif

#endif

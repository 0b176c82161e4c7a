/* Network interfaces: link information and MTU. */
#ifndef ORVA_NETWORK_H
#define ORVA_NETWORK_H

#include <stdint.h>
#include <sys/select.h>

#include "orva/hash.h"
#include "orva/list.h"
#include "orva/plugin.h"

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

/* ---- Bonding and link aggregation ---------------------------------------- */

#define ORVA_LINKAGGR_SLAVES_MAX 32
/* Modes of ORVALINKAGGR */
#define ORVA_LINKAGGR_NONE          0
#define ORVA_LINKAGGR_8023AD        1   /* IEEE 802.3ad (LACP) */
#define ORVA_LINKAGGR_BALANCE_ALB   2
#define ORVA_LINKAGGR_ACTIVE_BACKUP 3

#define ORVA_ERR_NET_BAD_ADDR   0x1000  /* not a dotted IPv4 address */
#define ORVA_ERR_NET_COPY       0x3B00  /* a file could not be copied into place */
#define ORVA_ERR_NET_HOSTNAME   0x8100  /* the host name cannot be had */
#define ORVA_ERR_NET_DUPLICATE  0xBB00  /* a port listed twice */
#define ORVA_ERR_NET_NOT_FOUND  0xBC00
#define ORVA_ERR_NET_FULL       0xBD00  /* more than 32 ports */

/* The state of one bond. ORVANetLinkAggrSet compares records as whole
 * memory blocks, unused bytes included: start from ORVANetLinkAggrGet's
 * record or a zeroed one. */
typedef struct {
    char szBondName[16];
    int32_t mode;           /* ORVA_LINKAGGR_* */
    int32_t fNoPartner;     /* mode 1: 1 when the bond has no LACP partner */
    int32_t nSlaves;        /* 0..32 */
    char rgszSlaves[ORVA_LINKAGGR_SLAVES_MAX][16];  /* ascending byte order, no duplicates */
} ORVALINKAGGR;

/* Reads the bond szBond (at most 15 characters) from the kernel into
 * *pAggr (zeroed first). 0, also for an interface that is no bond (mode 0,
 * no slaves; 0x0900 or 0x0A00 recorded) or a mode not supported here (mode
 * 0, logged); -1 (0x0D00, 0x0200, 0xBB00 a port listed twice, 0xBD00 more
 * than 32, 0x0900/0x0A00 the mode file of a bond with ports). */
int ORVANetLinkAggrGet(const char *szBond, ORVALINKAGGR *pAggr);
/* Makes the system match *pAggr: creates, removes (mode 0; *pAggr then
 * receives the current ports) or changes the bond. The interface files
 * are rewritten between "/etc/rc.network stop" and "start" (which runs
 * whatever happened); a creation or removal runs the "net/ifname_change"
 * plugins. 0 when done or nothing had to change; -1 with every ifcfg file
 * of the bond and of the ports of both states (and their ".saved" backups)
 * as before the call. Names must be interface names (no "/", not "." or
 * ".."), the mode 0..3, the count 0..32 (0x0D00). */
int ORVANetLinkAggrSet(ORVALINKAGGR *pAggr);
/* 1 when the addressed interfaces (kind 2) are exactly "bond0", else 0. */
int ORVANetIsBonding(void);
/* Pushes the ports listed by the kernel for the record's bond onto
 * *ppslSlaves; their count, or -1 (0x0900 unreadable, 0x0A00 empty). */
int ORVANetLinkAggrPhyGet(const ORVALINKAGGR *pAggr, OLIBSZLIST **ppslSlaves);
/* Adds a port in byte order: 0, or -1 (0xBD00 full, 0xBB00 present, 0x0D00
 * null or a name of 16 characters or more). */
int LinkAggrSlaveAdd(ORVALINKAGGR *pAggr, const char *szName);
/* The port's index, or -1 (0xBC00 absent, 0x0D00). */
int LinkAggrSlaveFind(const ORVALINKAGGR *pAggr, const char *szName);
/* 1 when the bond's status file names a link partner other than
 * "00:00:00:00:00:00", else 0 (0xBC00 when the file cannot be opened). */
int LinkAggrPartnerCheck(const ORVALINKAGGR *pAggr);
/* Rewrites a port's ifcfg file for enslaving to szBond (fEnslave 1) or for
 * release (0), after copying it to its ".saved" backup. 0 or -1. */
int ORVANetLinkAggrConfSetSlave(const char *szIfName, int fEnslave, const char *szBond);
/* Turns a bond's files back into a plain configuration of its first port
 * and releases every port; the bond's file is removed, the ".saved"
 * backups stay. 0, or -1 with the files as before the call. */
int ORVANetLinkAggrConfDel(const ORVALINKAGGR *pAggr);
/* Writes the files of a new bond (mode 1..3, at least 2 ports) from its
 * first port's file; the ports' ".saved" backups are removed. 0, or -1
 * with the files as before the call. */
int NetLinkAggrConfSet(const ORVALINKAGGR *pAggr);
/* Adds BOOTPROTO=dhcp to *ppshSet unless szFile's BOOTPROTO is "static" or
 * "dhcp" (any case). 0 or -1. */
int ORVANetBootProtoDefaultSet(const char *szFile, OLIBSZHASH **ppshSet);
/* Sets the plugin arguments ORIGIN_IFNAME and IFNAME (arrays) and RESULT.
 * 0 or -1. */
int ORVANetIfnameChangeArgsSet(PLUGIN_COMMON_DATA *pCtx, const char *const rgszOrigin[], int nOrigin,
                               const char *const rgszNew[], int nNew, int result);
/* The plugin arguments of a creation (kind 0: the ports go, the bond
 * comes) or a removal (kind 1: the other way round). 0 or -1. */
int LinkAggrPluginArgsSet(PLUGIN_COMMON_DATA *pCtx, int kind, const ORVALINKAGGR *pAggr, int result);

/* ---- DNS and default gateway --------------------------------------------- */

/* The default gateway of the kernel's routing table, dotted, into szGateway
 * (zeroed first; cut to cbGateway); empty when there is none. 0, or -1 when
 * the table cannot be read or parsed (0x0D00 for a null or empty buffer). */
int ORVANetDefaultGatewayGet(char *szGateway, int cbGateway);
/* Makes szDNS the only DNS server and switches the mode to "static". 0, or
 * -1 (0x0D00 for a text checkDNSIp refuses). */
int ORVANetDNSSet(const char *szDNS);
/* Stores `dns_mode` ("static" or "auto", exactly) and runs the update. 0 or
 * -1 (0x0D00). */
int ORVANetDNSModeSet(const char *szMode);
/* Brings "/etc/resolv.conf" (0644) in step with the mode's source, under
 * the exclusive host lock, then reloads the relay and DDNS daemons. 0 when
 * nothing had to change or the change succeeded; -1 with the file as it was.
 * The static source is consumed once applied or found equal. */
int ORVANetDNSUpdate(void);
/* The source file of the mode (fStatic) or null: "/etc/resolv.conf.static";
 * in auto mode the PPPoE client's file unless PPPoE is known to be off, else
 * the DHCP client's while "/sbin/dhcpcd" runs (a DHCP file without it is
 * removed). */
const char *DNSResolvConfSourceGet(int fStatic);
/* 1 when szDNS is a unicast IPv4 address (ORVANetIsIPAddr) written as at
 * most 15 digits and dots, else 0. */
int checkDNSIp(const char *szDNS);

#ifdef __cplusplus
}
#endif

#endif

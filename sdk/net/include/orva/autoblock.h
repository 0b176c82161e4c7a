/* Auto-block list: the settings of the login auto-block, the list of blocked
 * client addresses "/etc/orvaIPs.deny" (fixed-size records, read by the login
 * services) with its record passes, and the addition of an address. */
#ifndef ORVA_AUTOBLOCK_H
#define ORVA_AUTOBLOCK_H

#include <endian.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_AUTOBLOCK_LIST "/etc/orvaIPs.deny"

/* Keys in "/etc/orvainfo.conf" and the bounds of their values on reading. */
#define ORVA_AUTOBLOCK_KEY_ATTEMPTS     "autoblock_attempts"
#define ORVA_AUTOBLOCK_KEY_ATTEMPT_MIN  "autoblock_attempt_min"
#define ORVA_AUTOBLOCK_KEY_EXPIRED_DAY  "autoblock_expriedday"
#define ORVA_AUTOBLOCK_MAX_ATTEMPTS     9999
#define ORVA_AUTOBLOCK_MAX_ATTEMPT_MIN  9999999
#define ORVA_AUTOBLOCK_MAX_EXPIRED_DAY  9999

/* A mapping of a record pass failed. */
#define ORVA_ERR_AUTOBLOCK_MMAP 0x3D00

typedef struct {
    int32_t nAttempts;    /* failed logins that lead to a block */
    int32_t nAttemptMin;  /* the window of those attempts, in minutes */
    int32_t nExpiredDay;  /* days after which a block expires; 0 never */
} ORVAAUTOBLOCKCONF;

/* One record of the list, 44 bytes, records back to back, no header. */
typedef struct {
    uint32_t uTimeBE;  /* blocking time, seconds since the epoch, big-endian; 0: cleared */
    char szIp[40];     /* the address, NUL-padded (at most 39 characters); "": cleared */
} AUTOBLOCK_DENY_REC;

#define AUTOBLOCK_DENY_REC_SIZE 44
#define AUTOBLOCK_IP_MAX        39           /* characters kept of an address */
#define AUTOBLOCK_WINDOW        180224       /* bytes mapped at once: 4096 records */

/* The time field is big-endian on every build (the appliance's order). */
static inline uint32_t AutoBlockRecTimeGet(const AUTOBLOCK_DENY_REC *pRec)
{
    return be32toh(pRec->uTimeBE);
}
static inline void AutoBlockRecTimeSet(AUTOBLOCK_DENY_REC *pRec, uint32_t uTime)
{
    pRec->uTimeBE = htobe32(uTime);
}

/* Record passes. */
#define AUTOBLOCK_PASS_CALLBACK 0  /* pfnRecord per live record; 1 stops the walk */
#define AUTOBLOCK_PASS_COPY     1  /* copies all but the address (const char *) to fdOut */
#define AUTOBLOCK_PASS_COPY_ALL 2  /* copies all but the addresses (null-ended const char *[]) */
#define AUTOBLOCK_PASS_CLEAR    3  /* clears the records of the address in the mapping */
#define AUTOBLOCK_PASS_FIND     4  /* 1 when a live record holds the address */

/* A record function: the output descriptor, the record in the mapping (its
 * address may lack a NUL when the list comes from elsewhere) and the pass
 * argument. 1 stops the walk; 2 marks the address as seen. */
typedef int (*AUTOBLOCK_RECORD_FN)(int fdOut, AUTOBLOCK_DENY_REC *pRec, void *pArg);

/* The request of a record pass. */
typedef struct {
    int32_t prot;       /* PROT_READ (1), or read-write (3) for the clearing pass */
    int32_t flags;      /* MAP_SHARED (1) */
    int32_t mode;       /* AUTOBLOCK_PASS_* */
    int32_t lockOp;     /* LOCK_SH (1) or LOCK_EX (2), plus LOCK_NB (4) */
    int32_t openFlags;  /* open flags of the list */
    int32_t cbFile;     /* bytes of the list to walk, above 0; a shorter list is walked to its end */
    int32_t cbStart;    /* offset of the first record to visit */
    uint32_t tNow;      /* current time */
    uint32_t tExpire;   /* expiry in seconds; 0 keeps every record */
    const char *szPath; /* the list */
    AUTOBLOCK_RECORD_FN pfnRecord; /* the record function of pass 0 */
} AUTOBLOCK_MMAP_CTX;

/* The three settings, read under the shared orvainfo lock; a missing key
 * reads 0, a value above its bound (or negative) the bound. 0, or -1 (0x0D00,
 * 0x0200, the lock's or the reader's code). */
int ORVAAutoBlockConfGet(ORVAAUTOBLOCKCONF *pConf);
/* Writes the keys whose value differs, in one rewrite under the exclusive
 * orvainfo lock, then reloads the FTP service (also when nothing changed).
 * 0, or -1. */
int ORVAAutoBlockConfSet(const ORVAAUTOBLOCKCONF *pConf);
/* Opens szPath (new files 0666) and flocks it with lockOp; a busy or failing
 * attempt is repeated once a second, 30 attempts at most (then 0x0400). A
 * descriptor locked on a file that is no longer the one at the path (it was
 * replaced meanwhile) is dropped and the open and lock repeated. The
 * descriptor, or -1 (0x0D00; 0x0700 at once when the file does not exist). */
int ORVAAutoBlockFileOpen(const char *szPath, int openFlags, int lockOp);
/* Unlocks and closes a descriptor of 0 or more. */
void ORVAAutoBlockFileClose(int fd);
/* Opens and locks the list, walks its live records in windows of 180224
 * bytes with the pass of pCtx->mode, unlocks and closes it. The pass result
 * (modes 0 and 4: 1 when stopped by a record; mode 1: 1 when no record held
 * the address; modes 2 and 3: 0), or -1 (0x0D00 bad request, 0x3D00 mapping,
 * 0x0B00/0x2900 writing the output, or the open's code). */
int AutoBlockIMmapProcess(const AUTOBLOCK_MMAP_CTX *pCtx, int fdOut, void *pArg);
/* Blocks an address (at most 45 characters, kept cut to 39): the list is
 * rewritten without expired and cleared records and with the address's one
 * record at the current time; a newly blocked address is reported in the
 * event log and by the "AutoBlockAdd" notification. 0, or -1 with the list
 * unchanged. */
int ORVAAutoBlockIPAdd(const char *szIp);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(AUTOBLOCK_DENY_REC) == AUTOBLOCK_DENY_REC_SIZE, "list record is 44 bytes");
static_assert(offsetof(AUTOBLOCK_DENY_REC, szIp) == 4, "address follows the time");
static_assert(AUTOBLOCK_WINDOW % AUTOBLOCK_DENY_REC_SIZE == 0, "windows hold whole records");
#endif

#endif

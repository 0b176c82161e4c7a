/* Backup job settings: the network, local and cloud job files, one section
 * per job, read into records and written back one job at a time.
 *
 * As built (callers rely on it):
 * - Every allocator builds the host identifier (host name and card 0), so
 *   on a host without a host name or without card 0 every read fails.
 * - Two sections of one name are both read; writing one of them back by
 *   name rewrites both with the written job.
 * - A stored section without keys is written as an added job, which fails
 *   when a section of the record's name exists.
 * - No lock is taken against the backup daemons' own writes.
 * - task_id and dest_directory are never written: a new job's identity
 *   follows later host-name or address changes.
 * - Writing back under an old name whose file is missing fails when the
 *   section is loaded.
 * - The network and local writers stat the file when adding a job (0x2700
 *   when that fails other than by its absence); the cloud writer only tests
 *   whether it exists.
 * - A missing job file is created 0600; an existing one loses the bits of
 *   others (owner, group and their bits kept) before a job is written: the
 *   files hold recoverable secrets.
 * - Stored secrets (server_pass, server_pass2, secretkey) are written back
 *   as read; the plain second password exists only in the record. The frees
 *   wipe them. No log line carries any of them.
 * - A text or job name holding a line break is refused (0x0D00), the file
 *   left as it was. */
#ifndef ORVA_BKPCONF_H
#define ORVA_BKPCONF_H

#include <stdint.h>

#include "orva/hash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Job kinds and their files. */
#define ORVA_BKP_TYPE_NET   0
#define ORVA_BKP_TYPE_LOCAL 1
#define ORVA_BKP_TYPE_S3    2

#define ORVA_NETBKP_JOB_CONF   "/etc/orvanetbkp.conf"
#define ORVA_LOCALBKP_JOB_CONF "/etc/orvalocalbkp.conf"
#define ORVA_S3BKP_JOB_CONF    "/etc/orvanetbkps3.conf"

/* The buffer of a job name read from a header (at most 194 characters). */
#define ORVA_BKP_NAME_SIZE 195
/* The buffer of the host identifier (at most 78 characters). */
#define ORVA_BKP_HOSTMAC_SIZE 79

/* Data versions of a network job. */
#define ORVA_NETBKP_DATA_V1 1   /* "qor_3_0" */
#define ORVA_NETBKP_DATA_V2 2   /* "qor_3_1" */

/* Destination types of a local job. */
#define ORVA_LOCALBKP_DEST_INTERNAL 0   /* "internal" */
#define ORVA_LOCALBKP_DEST_USB      1   /* "usb" */
#define ORVA_LOCALBKP_DEST_ESATA    2   /* "esata" */
#define ORVA_LOCALBKP_DEST_USBBKP   3   /* "usbbkp" */
#define ORVA_LOCALBKP_DEST_ESATABKP 4   /* "esatabkp" */

/* A network (rsync) job. Texts are heap strings owned by the record. */
typedef struct {
    int32_t lastStatus;       /* last_bkp_status, -1 */
    int32_t ssh;              /* ssh, 0 */
    int32_t compression;      /* data_compression, else compression; 0 */
    int32_t blockBkp;         /* blockbkp, 0 */
    int32_t incrBkp;          /* incrbkp, 0 */
    int32_t metadataBkp;      /* metadatabkp, 1 (never written) */
    int32_t eaBkp;            /* orvaeabkp, 1 (never written) */
    int32_t serverType;       /* server_type, 1 */
    char *szName;             /* the section name */
    char *szServer;           /* bkp_server */
    char *szServerIP;         /* bkp_ip */
    char *szUser;             /* bkp_auth_user */
    char *szPass;             /* server_pass, stored form */
    char *szLastTime;         /* last_bkp_time */
    char *szModule;           /* bkp_module */
    char *szPass2;            /* server_pass2, stored form */
    char *szFolders;          /* bkp_folders */
    char *szApps;             /* bkp_apps */
    int32_t dataVersion;      /* data_version: 1 or 2 */
    char *szPass2Plain;       /* server_pass2 decoded (never stored) */
    char *szLastUser;         /* last_bkp_user */
    char *szDestDir;          /* dest_directory, the host identifier (never written) */
    char *szTaskId;           /* task_id, the host identifier and "_0" (never written) */
    int32_t maxConfVersion;   /* maxConfVersion, 1 */
    int32_t bandwidthLimit;   /* bandwidthlimit, 0 */
    int32_t bandwidthLimitOn; /* 1 when bandwidthlimit is there, not "" and not "0" */
} ORVANETBKPCONF;

/* A cloud (S3) job. */
typedef struct {
    int32_t lastStatus;       /* last_bkp_status, -1 */
    int32_t ssh;              /* ssh, 0 */
    int32_t incrBkp;          /* incrbkp, 0 */
    int32_t metadataBkp;      /* metadatabkp, 1 (never written) */
    int32_t eaBkp;            /* orvaeabkp, 1 (never written) */
    int32_t rrs;              /* RRS, 0 */
    char *szName;             /* the section name */
    char *szAccessKey;        /* accesskey */
    char *szSecretKey;        /* secretkey, stored form */
    char *szLastTime;         /* last_bkp_time */
    char *szBucket;           /* bucket_name */
    char *szFolders;          /* bkp_folders */
    char *szApps;             /* bkp_apps */
    char *szDestDir;          /* dest_directory, the host identifier (never written) */
    char *szTaskId;           /* task_id, the host identifier and "_0" (never written) */
    int32_t maxConfVersion;   /* maxConfVersion, 1 */
} ORVANETBKPS3CONF;

/* A local job. A record built by the caller may leave texts null: they are
 * written as empty values. */
typedef struct {
    int32_t destType;         /* dest_type text, -1 for another or none */
    int32_t incrBkp;          /* incrbkp, 0 */
    int32_t metadataBkp;      /* metadatabkp, 1 (never written) */
    int32_t eaBkp;            /* orvaeabkp, 1 (never written) */
    char *szName;             /* the section name */
    char *szDestId;           /* dest_id */
    char *szDestShare;        /* dest_share */
    char *szFolders;          /* bkp_folders */
    char *szApps;             /* bkp_apps */
    char *szLastTime;         /* last_bkp_time */
    char *szLastResult;       /* last_bkp_result */
    char *szDestDir;          /* dest_directory, "LocalBackup" (never written) */
    char *szTaskId;           /* task_id, the host identifier and "_0" (never written) */
    int32_t maxConfVersion;   /* maxConfVersion, 1 */
} ORVALOCALBKPCONF;

/* Every job of the kind into *pppRecords (a heap array of record pointers,
 * one slot per header counted, unused slots null; null when there is no
 * job). The number of records, or -1 with *pppRecords null (0x0D00 for a
 * null out argument; no code for an unknown kind). Free with
 * ORVABackupConfFreeAll and the same count and kind. */
int ORVABackupConfGetAll(void ***pppRecords, int kind);
/* The number of header lines of the file; 0 when it cannot be examined
 * (missing); -1 with 0x0D00 (null path) or 0x0900 (cannot be opened). */
int ORVABackupConfSectionCount(const char *szFile);
/* Frees the count records with the kind's free function, then the array.
 * An unknown kind is logged and nothing is freed. */
void ORVABackupConfFreeAll(void **ppRecords, int count, int kind);
/* "<host name up to its first '.'>_<card 0's hardware address in upper-case
 * hexadecimal>" into szBuf (cut to cbBuf). 0, or -1 (logged) when there is
 * no host name or no card 0. */
int ORVABkpCreateHostMac(char *szBuf, int cbBuf);

/* Records from a job's name and its keys (a null or empty name or a null
 * hash: 0x0D00; no memory: 0x0200; no host identifier: only logged). */
ORVANETBKPCONF *ORVANetBkpConfAlloc(const char *szName, const OLIBSZHASH *pshHash);
ORVALOCALBKPCONF *ORVALocalBkpConfAlloc(const char *szName, const OLIBSZHASH *pshHash);
ORVANETBKPS3CONF *ORVANetBkpS3ConfAlloc(const char *szName, const OLIBSZHASH *pshHash);

/* Writes the record's job into its kind's file: replaces the section
 * szOldName (renamed to the record's name) when it holds keys, else adds the
 * job. Keys the record does not write keep their stored values. 0 or -1
 * (0x0D00 for a null record or a record without a name). */
int ORVANetBkpConfSetOne(const char *szOldName, const ORVANETBKPCONF *pConf);
int ORVALocalBkpConfSetOne(const char *szOldName, const ORVALOCALBKPCONF *pConf);
int ORVANetBkpS3ConfSetOne(const char *szOldName, const ORVANETBKPS3CONF *pConf);

/* Free every text (secrets wiped first) and the record; null does nothing. */
void ORVANetBkpConfFree(ORVANETBKPCONF *pConf);
void ORVALocalBkpConfFree(ORVALOCALBKPCONF *pConf);
void ORVANetBkpS3ConfFree(ORVANETBKPS3CONF *pConf);
/* Free the first count records (slots cleared), then the array; a null
 * array or a count below 1 does nothing. */
void ORVANetBkpConfFreeAll(ORVANETBKPCONF **ppConf, int count);
void ORVALocalBkpConfFreeAll(ORVALOCALBKPCONF **ppConf, int count);
void ORVANetBkpS3ConfFreeAll(ORVANETBKPS3CONF **ppConf, int count);

/* The data version of a data_version text: 2 for "qor_3_1", else 1. */
int NetBkpIDataVersionGet(const char *szText);
/* The plain second password of a stored server_pass2 text (Base64 of the
 * scrambled password; a text that is not Base64 is unscrambled from its own
 * bytes): a new heap string in a zeroed buffer one byte longer than the
 * text; null for a null text or without memory. Free it wiped. */
char *NetBkpIPassDecode(const char *szStored);

#ifdef __cplusplus
}
#endif

#endif

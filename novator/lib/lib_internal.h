// Private helpers of the configuration steps.
#ifndef NOVATOR_LIB_INTERNAL_H
#define NOVATOR_LIB_INTERNAL_H

#define UPDT_PHP_INI          "/usr/orva/etc/php.ini"
#define UPDT_PHP_PREFERENCE   "/usr/orva/etc/preference"
#define UPDT_PHP_BASEDIR_KEY  "open_basedir"

// The NTP server an old build set by default, and the one that replaces it.
#define UPDT_NTP_SERVER_OLD   "time.vendor.example"
#define UPDT_NTP_SERVER_NEW   "pool.time.example"

// The appliance-settings key that keeps the SNMP daemon's local read-only
// community, made once per unit.
#define UPDT_SNMP_COMMUNITY_KEY "novator_snmp_community"

// The error record's code, file and line for a "[0x%04X %s:%d]" format.
#define UPDT_ERR_ARGS                                                           \
    OLIBCErrGet(), (OLIBCErrGetFile() != nullptr ? OLIBCErrGetFile() : ""), \
        OLIBCErrGetLine()

// Reads `open_basedir` of the PHP user settings into szValue (cbValue
// bytes) and trims it. Its length, or -1 when the key is missing or cannot
// be read (logged with the error record).
int UPDTIPhpOpenBasedirRead(char *szValue, int cbValue);

#include <stddef.h>

// Turns a password stored in the text-Base64 form (the scrambled text and,
// unless its length is a multiple of 3, its terminator) into the
// settings-file form, in szNew (cbNew bytes). The decoded bytes lose one
// final 0 byte, the old form's terminator; a plain text holding a 0 byte
// cannot be stored in the new form and fails. 0 or -1 (logged without the
// password).
int UPDTIReEncryptTextBase64(const char *szOld, char *szNew, size_t cbNew);

// Marker keys written with a re-encrypted password: a value in the new form
// whose last scrambled byte is 0 reads like the old form, so a converted
// value is known by its marker, not by its bytes.
#define UPDT_EVENTPASS_MARKER "updt_eventpass_reencrypted"
#define UPDT_SMSPASS_MARKER   "updt_passwd_reencrypted"

#include "orva/list.h"

// The database service's folder on the system partition, and the marker
// naming the volume that holds a database saved before a reinstallation.
#define UPDT_PGSQL_DIR        "/var/database/pgsql"
#define UPDT_PGSQL_BKP_MARKER "/.pgsql_bkp"
// Where the system partition's folder waits, renamed whole, from the moment
// its copy on a volume is complete until it is removed: a removal cut short
// never leaves part of it at its own name.
#define UPDT_PGSQL_ASIDE      "/var/database/pgsql.moved"

// Makes "<volume>/@database" a real folder (never a link) of mode 0755,
// owner admin (1024) and group users (100), and gives its path in szDir
// (cbDir bytes). 0, or -1 (logged).
int UPDTIPrepareDatabaseDir(const char *szVolume, char *szDir, size_t cbDir);

// The frame of the database steps: starts the database server, runs
// pfnWork, stops the server and logs the step's name and result. 0, or -1
// when the server could not be started or stopped (the work runs anyway) or
// the work failed.
int UPDTIPgSqlServerFrame(const char *szStep, int (*pfnWork)(void));

// UPDTDumpPgSqlDB with its result: 0, also when no volume is mounted
// read-write; -1 when a dump could not be made (an earlier dump of that
// database is kept), logged.
int UPDTIDumpPgSqlDBs(void);

// 1 when the database service's link points at a folder other than the
// system partition's (the database already lies on a data volume), else 0.
int UPDTIPgSqlOnDataVolume(void);

// The read-write file systems mounted below "/volume", in mount order, into
// a new list the caller frees. 0, or -1 (logged).
int UPDTIListRwVolumes(OLIBSZLIST **ppslVolumes);

#include <sys/types.h>

// Copies the regular file szSrc (through a link at its name only with
// fFollowSrc) to szDst through the safe rewrite: root's file with the
// source's permission bits within modeMask, whatever stood at szDst (a link
// there is replaced, never written through); on any failure szDst is left
// as it was. 0, or -1 with errno of the failing call.
int UPDTICopyWhole(const char *szSrc, const char *szDst, int fFollowSrc, mode_t modeMask);

// The platform's busybox, whose find and sed edit files in place.
#define UPDT_BUSYBOX "/bin/busybox"

// Runs "busybox find <dirs> -type f [-name <szName>] -exec sed -i <szExpr>
// {} +" and waits for it, then syncs the files it picks and their folders.
// 0 when it exited with 0 (no sed failed) and everything was synced, else -1.
int UPDTIBusyboxFindSed(const char *const *rgszDirs, int nDirs, const char *szName, const char *szExpr);

// The initiator name of the access list granted to every migrated target,
// under a naming authority of the reserved ".invalid" domain.
#define UPDT_ISCSI_DEFAULT_INITIATOR "iqn.2000-01.invalid.orva:default.acl"

#endif

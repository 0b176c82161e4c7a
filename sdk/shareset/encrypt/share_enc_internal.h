/* Private helpers of shared-folder encryption. */
#ifndef ORVA_SHARE_ENC_INTERNAL_H
#define ORVA_SHARE_ENC_INTERNAL_H

#include <stddef.h>

#include "orva/share_encrypt.h"

#define ENC_WRAP_TOOL   "/usr/orva/sbin/ecryptfs-wrap-passphrase"
#define ENC_UNWRAP_TOOL "/usr/orva/sbin/ecryptfs-unwrap-passphrase"
#define ENC_REWRAP_TOOL "/usr/orva/sbin/ecryptfs-rewrap-passphrase"
#define ENC_MOUNT_TOOL  "/usr/orva/sbin/mount.ecryptfs"
#define ENC_KEYCTL_TOOL "/usr/orva/sbin/keyctl"
#define ENC_HASH_MAX 64  /* H values: at most 63 bytes and the NUL */

/* Fields hold their NULs, the name is a single path component (or empty),
 * the passphrase has no CR or LF: 0, else -1 with 0x0D00. */
int ShareEncArgCheck(const ORVASHAREENCARG *pArg);
/* H(x): MD5-crypt of x with the installation setting (szSetting NULL) or
 * with szSetting. 0, or -1 (0x0D00 for a refusal of the hashing). */
int ShareEncHash(const char *szText, const char *szSetting, char szOut[ENC_HASH_MAX]);
/* Overwrites a secret so that it does not outlive its use. */
void ShareEncWipe(void *pv, size_t cb);
/* Runs a program with its argument vector and szInput on standard input;
 * standard output into *ppszOut when given. The exit status, or -1. */
int ShareEncRun(const char *szProg, const char *const rgszArgv[], const char *szInput, char **ppszOut);
/* The key-file and backup mode 0600, set without following a link. 0 or -1. */
int ShareEncFileSecure(const char *szPath);
/* The first backup of the share in the key directory: 1 with its entry name,
 * 0 none, -1 the directory cannot be read. */
int ShareEncBackupFind(const char *szName, char *szEntry, size_t cbEntry);
/* The unwrapped text out of the unwrapping tool's output: the second line
 * without its line feed. 0, or -1 when a line is missing. */
int ShareEncUnwrapParse(const char *szOut, char *szText, size_t cbText);
/* The key directory as a folder of mode 0700. 0 or -1. */
int ShareEncKeyDirEnsure(void);
/* Default key-file path into pArg when empty. 0 or -1. */
int ShareEncDefaultKeyFile(ORVASHAREENCARG *pArg);
/* Size of a file, -1 when it does not exist or is no regular file. */
long long ShareEncFileSize(const char *szPath);

int ShareEncKeyCreate(ORVASHAREENCARG *pArg);
int KeyVerify(ORVASHAREENCARG *pArg);
int ShareEncKeyExport(ORVASHAREENCARG *pArg);
int ShareEncKeyRewrap(ORVASHAREENCARG *pArg);
int ShareEncLock(ORVASHAREENCARG *pArg);
int ShareEncUnlock(ORVASHAREENCARG *pArg);
int ShareEncPathGet(ORVASHAREENCARG *pArg);
int ShareEncKeyRemove(ORVASHAREENCARG *pArg);



/* Lock and unlock steps on the record in pArg (no plugins, no store). */
int ShareEncLockSteps(ORVASHAREENCARG *pArg);
/* Stores a record looked up by an action through the share set. 0 or -1. */
int ShareEncRecordStore(ORVASHARE *pShare);
#endif

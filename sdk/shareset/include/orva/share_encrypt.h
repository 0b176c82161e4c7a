/* Shared-folder encryption: lock, unlock, key files and their backups, key
 * export and import, the data folder, rename and key removal. */
#ifndef ORVA_SHARE_ENCRYPT_H
#define ORVA_SHARE_ENCRYPT_H

#include <stdint.h>

#include "orva/share.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_SHARE_ENC_KEY_DIR    "/usr/orva/etc/.encrypt"
#define ORVA_SHARE_ENC_EXPORT_PFX "/tmp/.exportkey."

/* Actions of ORVAShareEncryptionAction. */
#define ORVA_SHARE_ENC_LOCK       1
#define ORVA_SHARE_ENC_UNLOCK     2
#define ORVA_SHARE_ENC_KEY_CREATE 3
#define ORVA_SHARE_ENC_KEY_VERIFY 4
#define ORVA_SHARE_ENC_KEY_EXPORT 5
#define ORVA_SHARE_ENC_PATH       6
#define ORVA_SHARE_ENC_REWRAP     7
#define ORVA_SHARE_ENC_KEY_REMOVE 8

/* Key modes: how the passphrase relates to the key file. */
#define ORVA_SHARE_ENC_KEY_DECIDE 1  /* 2 for a share with ORVA_SHARE_AUTODECRYPT, else 3 */
#define ORVA_SHARE_ENC_KEY_PLAIN  2  /* the key file holds the passphrase */
#define ORVA_SHARE_ENC_KEY_HASHED 3  /* the key file holds a hash of it: a verifier only */
#define ORVA_SHARE_ENC_KEY_STORED 4  /* the passphrase is read out of a mode-2 key file */
#define ORVA_SHARE_ENC_KEY_EXPORT_MODE 5 /* the exported key file */

#define ORVA_ERR_SHARE_ENC_KEY      0xA800  /* passphrase does not match */
#define ORVA_ERR_SHARE_ENC_NO_KEY   0xA900  /* key file missing (mode 4) */
#define ORVA_ERR_SHARE_ENC_ACTION   0x8000  /* unknown action */

/* The argument block; the caller owns it and fills what the action needs.
 * Every text field must hold its NUL; the name must not hold "/" nor be "."
 * or ".."; the passphrase must not hold CR or LF (0x0D00 otherwise). */
typedef struct {
    char szName[492];        /* share name */
    char szKeyFile[4095];    /* key-file path; empty: the key directory "/" name */
    char szEncPath[4095];    /* encrypted data folder; empty: action 6 fills it */
    char szPassphrase[64];   /* written by key modes 4 and 5 */
    int16_t cbKey;           /* 16 or 32 key bytes, taken by unlock from a passed record */
    int32_t keyMode;
    ORVASHARE *pShare;       /* the caller's record, or NULL: looked up by name */
} ORVASHAREENCARG;

/* Runs one action on pArg: 0, or -1 with the error record set.
 * Unlock mounts with the passphrase as it stands after the key check: the
 * caller's in key modes 1 to 3, the text stored in the key file in modes 4
 * and 5; a caller without the passphrase uses mode 4.
 * The key check recreates a missing key file that has no usable backup from
 * the passphrase given (the way back after a lost key directory; a wrong one
 * exposes no clear data) and answers 0.
 * A failing mount, unmount or wrapping tool fails the action; the remove-key
 * action deletes the keys only once the share is locked.
 * Actions 1 and 2 on a share looked up here (pShare NULL) store the new
 * state through the share set; an unlock whose state cannot be stored is
 * unmounted again (-1 with the share set's code). */
int ORVAShareEncryptionAction(int action, ORVASHAREENCARG *pArg);

#ifdef __cplusplus
}
#endif

#endif

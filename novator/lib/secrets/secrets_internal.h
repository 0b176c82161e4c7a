// Private helpers of the backup-job and stored-secret steps.
#ifndef NOVATOR_LIB_SECRETS_INTERNAL_H
#define NOVATOR_LIB_SECRETS_INTERNAL_H

#include <stddef.h>

#include "../common/common_internal.h"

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
#define UPDT_SMSPASS_MARKER "updt_passwd_reencrypted"

// One kind of backup job and the edit a step makes to each.
struct UPDTIBKPJOBEDIT {
    int kind;                          // ORVA_BKP_TYPE_*
    int (*pfnEdit)(void *pJob);        // 0 changed, 1 nothing to change, -1 failed (not saved)
    int (*pfnSave)(const void *pJob);  // negative on failure
    const char *szSaveName;            // pfnSave's name in the log
    const char *szStep;                // the step's name in its closing line
    const char *szResultWord;          // the word before the result there
};

// Hands every job of the kind to pfnEdit and saves each job it changed (a
// failed save logged as "<szSaveName>() failed!!"), then logs the step's
// closing line "<szStep>, <szResultWord>: <result>". 0, or -1 when an edit
// or a save failed, or when the jobs could not be read (logged; no closing
// line then). *pfSaveFailed, when given, is set when a save failed.
int UPDTIBkpJobsEdit(const UPDTIBKPJOBEDIT &edit, bool *pfSaveFailed = nullptr);

// The network backup step's parts, as their named steps, telling through
// *pfWriteFailed (set, never cleared) that a file could not be written and
// keeps its old form.
int UPDTINetbkpConf(bool *pfWriteFailed);
int UPDTIS3NetbkpConf(bool *pfWriteFailed);
int UPDTIMySQLPass(bool *pfWriteFailed);
int UPDTIRsyncSecrets(bool *pfWriteFailed);

// pfnSave of a job record that the setter stores under its own name.
template <typename JOB, int (*pfnSet)(const char *, const JOB *)> int UPDTIBkpJobSave(const void *pJob)
{
    const JOB *pConf = static_cast<const JOB *>(pJob);
    return pfnSet(pConf->szName, pConf);
}

// Re-encodes a job's stored secret (UpdateEncryptPassCode) in place, wiping
// the old text: 0, 1 when the secret is missing or empty, -1 when it could
// not be re-encoded (kept as it was).
int UPDTIBkpSecretReencode(char **pszSecret);

extern "C" {
/* Turns a comma-separated share list into the folder list of a backup job
 * ("/a:/b") in szFolders (cbFolders bytes, cleared by the caller; two of them
 * stay free behind the text). 0, also for an empty list (output untouched);
 * -1 for a NULL list, a size below 2, or a list that does not fit. */
int UPDTBkpSharesToFolders(const char *szShares, char *szFolders, int cbFolders);
/* Moves `bkp_shares` to `bkp_folders` in every section of one job file. */
int UpdateBkpConfShareToFolder(const char *szFile);
/* Converts one stored password of a sectioned file from the raw scrambled
 * form to the settings-file form; a value already converted is kept. */
int StrCryptUpdateFileSecKey(const char *szFile, const char *szSec, const char *szKey);
/* Re-encodes a stored secret (Base64 of the scrambled bytes) in the current
 * one-line form: 0 with *ppszOut pointing into the shared encoding buffer,
 * or -1. */
int UpdateEncryptPassCode(const char *szText, int cchText, char **ppszOut);
int UpdateNetbkpConf(void);
int UpdateS3NetbkpConf(void);
int UpdateMySQLPass(void);
int UpdateRsyncSecrets(void);
}

#endif

/* Creating, changing and renaming local users, with everything a user's name
 * reaches outside the account files.
 *
 * Like the group set, the account-changes library's (orva_accountset): a
 * user set runs the user plugins (orva_net), rewrites the shares' user lists
 * (the share database), keeps the network-backup server accounts (orva_net)
 * and the FTP chroot list in step. */
#ifndef ORVA_USER_SET_H
#define ORVA_USER_SET_H

#include <stddef.h>

#include "orva/hash.h"
#include "orva/mresult.h"
#include "orva/user.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates (rgszOldNames[i] null), changes or renames (an old name differing
 * from the new one, also only in case) n users, each on its own:
 * (*ppResult)->rgCoreErrors[i] is 0 for a stored entry, else its error
 * (0x2A00 when it was never reached); the plugin error marks a failed update
 * of the FTP chroot list. *ppResult is a record of the caller's
 * (OLIBCMResultAlloc) that is resized for n entries and may move.
 * In a record: uid 0xFFFFFFFF takes the next free uid for a new user (kept
 * as "#CURRENT_UID") and keeps the old one on a change (an old 1022 is
 * replaced); gid 0xFFFFFFFF is 100; a changed user's home is stored as
 * "/var/services/homes/<new name>", the record's own home pointer being
 * given back. The password is a new clear text or the stored hash.
 * Entries are all or nothing, and no entry goes live without the account
 * files: when entries were stored but the files could not be written, the
 * live user database is removed (the next open rebuilds it from the files)
 * and every entry reads 0x2A00.
 * A set that would leave no valid local administrator (an old account of
 * "administrators" not expired whose new expiry day has passed) is refused
 * with 0xDC00, checked before and again under the locks.
 * lock_pw, lock_gr and lock_smb are taken exclusively (5 s; 0x0400), so a
 * caller holding any of them shared is refused. The "user"/"user_set"
 * plugins run before the locks ("--pre", RESULT 0) and after them ("--post",
 * RESULT the result). Renames reach the shares' user lists, the members of
 * the groups, the preference folder, the home folder (userHomeEnable), the
 * FTP chroot list, the VPN privilege file and the network-backup server
 * accounts; on every return, bad arguments included, the environment daemon
 * gets signal 47 and the VPN package's radius daemon is reloaded.
 * 0 when every entry succeeded and the plugin error is clear, else -1 (a
 * null array, record or result, an empty name, a negative n: 0x0D00; n 0
 * gives 0). The error record holds the last error seen before the POST
 * plugins ran. */
int ORVAUserSet(const char **rgszOldNames, ORVAUSER **rgpUsers, int n, OLIBMRESULT **ppResult);
/* ORVAUserSet of one entry. */
int ORVAUserSetOne(const char *szOldName, ORVAUSER *pUser, OLIBMRESULT **ppResult);

/* Replaces in a comma-separated list every item whose upper-cased text is a
 * key of pshRenames (upper-cased old name -> new name) by the new name. 1
 * replaced: *pszOut a new heap text of the non-empty items joined by ","
 * (its size in *pcbOut; the caller frees it); 0 nothing replaced: *pszOut is
 * szList itself and *pcbOut its length + 1; -1 (0x0D00, 0x0200, an item
 * whose upper-cased form has 493 bytes or more). *pszOut and *pcbOut are
 * outputs only. "@group" items never match. */
int ORVAUserModifyListConfig(const char *szList, char **pszOut, size_t *pcbOut, OLIBSZHASH *pshRenames);
/* Carries renames into every share's "invalid users", "write list" and
 * "read list" and writes smb.conf once (when there is a share). The caller
 * holds lock_smb exclusively. 0 or -1. */
int ORVAUserModifySmbConf(OLIBSZHASH *pshRenames);
/* Carries renames into the member lists of every group and writes the group
 * files when a group changed. The caller holds lock_pw and lock_gr
 * exclusively. 0 or -1. */
int ORVAUserModifyGroup(OLIBSZHASH *pshRenames);

#ifdef __cplusplus
}
#endif

#endif

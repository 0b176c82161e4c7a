/*
 * Checks the path and client texts and converts between a caller's rule and the export library's
 * entry. NFSRuleToEntry serves the writing of a table and NFSEntryToRule the reading, so a value
 * mapped in one has to be mapped back in the other.
 */
#include <stdio.h>
#include <string.h>

#include "nfs_internal.h"

bool NFSPathAccepted(const char *szPath)
{
    // Tests the prefix alone; a caller that needs a folder on a volume has to check that as well.
    return szPath != nullptr && strncmp(szPath, ORVA_NFS_PATH_PREFIX, strlen(ORVA_NFS_PATH_PREFIX)) == 0;
}

bool NFSClientValid(const char *szClient)
{
    if (szClient == nullptr || szClient[0] == '\0') {
        return false;
    }
    for (const char *p = szClient; *p != '\0'; ++p) {
        char c = *p;
        // The loop stops at the NUL, so c is never the terminator strchr would also match. Blanks,
        // commas and brackets are refused, as they would end the client word in an export line.
        bool fOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   strchr(".*?:/_@-", c) != nullptr;
        if (!fOk) {
            return false;
        }
    }
    return true;
}

void NFSRuleToEntry(const ORVANFSRULE *pRule, ORVANFSEXPORTENT *pEnt)
{
    // The entry's path stays empty: the path line is written separately from the list.
    memset(pEnt, 0, sizeof(*pEnt));
    // Borrowed, not copied: the rule must outlive the entry.
    pEnt->szClient = const_cast<char *>(pRule->szClient);
    int flags = 0;
    if (pRule->privilege == ORVA_NFS_PRIV_RO) {
        flags |= ORVA_NFSEXP_READONLY;
    }
    if (pRule->squash == ORVA_NFS_SQUASH_1024 || pRule->squash == ORVA_NFS_SQUASH_1025) {
        flags |= ORVA_NFSEXP_ROOTSQUASH;
        pEnt->anonUid = pRule->squash == ORVA_NFS_SQUASH_1024 ? ORVA_NFS_ANON_UID_1 : ORVA_NFS_ANON_UID_2;
        pEnt->anonGid = ORVA_NFS_ANON_GID;
    }
    if (pRule->sync == 0) {
        flags |= ORVA_NFSEXP_ASYNC;
    }
    // The mask is applied before the next two flags are added, so those are set whatever it
    // clears.
    flags &= ~0xE20A;
    flags |= ORVA_NFSEXP_NOSUBTREE | ORVA_NFSEXP_INSECURELOCK;
    pEnt->flags = flags;
    pEnt->fslocMethod = ORVA_NFS_FSLOC_NONE;
}

void NFSEntryToRule(const ORVANFSEXPORTENT *pEnt, ORVANFSRULE *pRule)
{
    memset(pRule, 0, sizeof(*pRule));
    snprintf(pRule->szClient, sizeof(pRule->szClient), "%s", pEnt->szClient != nullptr ? pEnt->szClient : "");
    pRule->privilege = (pEnt->flags & ORVA_NFSEXP_READONLY) ? ORVA_NFS_PRIV_RO : ORVA_NFS_PRIV_RW;
    if (!(pEnt->flags & ORVA_NFSEXP_ROOTSQUASH)) {
        pRule->squash = ORVA_NFS_SQUASH_NONE;
    } else {
        // Any other squashed uid also reads as ORVA_NFS_SQUASH_1025.
        pRule->squash = pEnt->anonUid == ORVA_NFS_ANON_UID_1 ? ORVA_NFS_SQUASH_1024 : ORVA_NFS_SQUASH_1025;
    }
    pRule->sync = (pEnt->flags & ORVA_NFSEXP_ASYNC) ? 0 : 1;
}

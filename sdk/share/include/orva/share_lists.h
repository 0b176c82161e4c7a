/* The rewrite of the shares' user lists that the user and group set share
 * when accounts are renamed or removed. */
#ifndef ORVA_SHARE_LISTS_H
#define ORVA_SHARE_LISTS_H

#ifdef __cplusplus
extern "C" {
#endif

/* One list rewrite: 1 changed (*pszNew a new heap text), 0 unchanged
 * (*pszNew is szList), -1 failed (the rewriter logs its own failure). */
typedef int (*ShareListRewriteFn)(const char *szList, char **pszNew, void *pCtx);

/* Log lines of a walk: the group set's short forms, or the user set's that
 * name the share and the failing cursor. */
#define SHARE_LISTS_LOG_SHORT 0
#define SHARE_LISTS_LOG_NAMED 1

/* Runs pfnRewrite on the "invalid users", "write list" and "read list" of
 * every share, stores each share one of them changed in (every other field
 * as read) and writes smb.conf once when there was a share. The shares are
 * all read before the first is stored: a store under the cursor could move
 * it past or back over records. The caller holds lock_smb exclusively.
 * 0 or -1 (0x0200, 0x0900, the cursor's, store's and dump's codes). */
int ShareUserListsRewrite(ShareListRewriteFn pfnRewrite, void *pCtx, int logForm);

#ifdef __cplusplus
}
#endif

#endif

/*
 * Builds a target node from the keys of one section, for loads and for the check made before a
 * write. Required keys are tested first, then the values are parsed, with the credentials copied
 * as far as the authentication type calls for them. The caller owns the node; on failure *ppTarget
 * is left unchanged.
 */
#include <stdlib.h>
#include <strings.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

extern "C" int ORVAISCSITargetStructCreate(const OLIBSZHASH *pshHash, ISCSI_TARGET_NODE **ppTarget)
{
    if (pshHash == nullptr || ppTarget == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // The credential keys must exist even when authentication is off, though their values may be
    // empty. max_sessions and bkp_obj are not listed because they have defaults below.
    static const char *const rgszRequired[] = {
        "tid",         "name",           "iqn",          "enabled",         "authen",
        "username",    "password",       "mutual",       "mutual_username", "mutual_password",
        "hdr_chksum",  "data_chksum",    "send_seg_bytes", "recv_seg_bytes",
    };
    for (const char *szKey : rgszRequired) {
        if (OLIBCSzHashGetValue(pshHash, szKey) == nullptr) {
            ORVA_LOG("Failed to get %s in %s, errno=0X%X", szKey, ORVA_ISCSI_TARGET_CONF, OLIBCErrGet());
            return -1;
        }
    }
    ISCSI_TARGET_NODE *pTarget = static_cast<ISCSI_TARGET_NODE *>(calloc(1, sizeof(ISCSI_TARGET_NODE)));
    if (pTarget == nullptr) {
        ORVA_LOG("Failed to calloc, errno=%m");
        return -1;
    }
    auto get = [pshHash](const char *szKey) { return OLIBCSzHashGetValue(pshHash, szKey); };
    pTarget->tid = ParseInt(get("tid"));
    CopyText(pTarget->szName, get("name"), sizeof(pTarget->szName) - 1);
    CopyText(pTarget->szIqn, get("iqn"), sizeof(pTarget->szIqn) - 1);
    pTarget->fEnabled = IsYes(get("enabled")) ? 1 : 0;
    // Keeps the state as read from the file beside fEnabled; the two are equal when the node is
    // handed out.
    pTarget->fEnabledLoaded = pTarget->fEnabled;
    pTarget->fHdrDigest = IsYes(get("hdr_chksum")) ? 1 : 0;
    pTarget->fDataDigest = IsYes(get("data_chksum")) ? 1 : 0;
    // Read in 64 bits, kept in 32 (wrapping, as the record has always held them).
    pTarget->cbRecvSeg = static_cast<int32_t>(ParseInt64(get("recv_seg_bytes")));
    // For example, 4294967297 fits in 64 bits and is kept as 1.
    pTarget->cbSendSeg = static_cast<int32_t>(ParseInt64(get("send_seg_bytes")));
    const char *szMax = get("max_sessions");
    // A section without the key gets one session.
    pTarget->nMaxSessions = szMax != nullptr ? ParseInt(szMax) : 1;
    // Only "no", in any case, turns authentication off; every other value counts as on. When it is
    // off, the four credential fields stay empty, whatever the section holds.
    if (strcasecmp(get("authen"), "no") == 0) {
        pTarget->authType = ORVA_ISCSI_AUTH_NONE;
    } else {
        CopyText(pTarget->szUser, get("username"), sizeof(pTarget->szUser) - 1);
        CopyText(pTarget->szPassword, get("password"), sizeof(pTarget->szPassword) - 1);
        // The same rule picks between the two CHAP types: authen=yes with mutual=No gives one-way
        // CHAP, and the mutual user and password are then not copied.
        if (strcasecmp(get("mutual"), "no") == 0) {
            pTarget->authType = ORVA_ISCSI_AUTH_CHAP;
        } else {
            pTarget->authType = ORVA_ISCSI_AUTH_MUTUAL;
            CopyText(pTarget->szMutualUser, get("mutual_username"), sizeof(pTarget->szMutualUser) - 1);
            CopyText(pTarget->szMutualPassword, get("mutual_password"), sizeof(pTarget->szMutualPassword) - 1);
        }
    }
    const char *szBkp = get("bkp_obj");
    pTarget->fBkpObj = szBkp != nullptr ? static_cast<uint32_t>(ParseInt(szBkp)) : 0;
    // The node starts linked to itself, so it is valid even if it never joins a list, as in the
    // check before a write.
    ListInit(&pTarget->list);
    *ppTarget = pTarget;
    return 0;
}

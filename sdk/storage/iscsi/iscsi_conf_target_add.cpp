/*
 * Writes one target to the target file as section "iSCSI_T<tid>". The text fields are checked
 * first, then AddSection takes the lock and calls SetKeys to lay the node's values over the keys
 * already stored.
 */
#include <stdio.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

namespace {

// The loader's IsYes takes "yes" alone as true, so flags must be written as these words.
const char *YesNo(uint32_t f)
{
    return f != 0 ? "yes" : "no";
}

// Runs inside AddSection while the file's lock is held. The hash may already carry the section's
// old keys: those named here are overwritten, others stay. False makes AddSection give up before
// it writes.
bool SetKeys(OLIBSZHASH **ppshHash, const void *pArg)
{
    const ISCSI_TARGET_NODE *pTarget = static_cast<const ISCSI_TARGET_NODE *>(pArg);
    // Sixteen bytes hold the longest 32-bit number, "-2147483648", which is 11 characters and the
    // terminator.
    char szTid[16];
    char szSend[16];
    char szRecv[16];
    char szMax[16];
    snprintf(szTid, sizeof(szTid), "%d", pTarget->tid);
    snprintf(szSend, sizeof(szSend), "%d", pTarget->cbSendSeg);
    snprintf(szRecv, sizeof(szRecv), "%d", pTarget->cbRecvSeg);
    snprintf(szMax, sizeof(szMax), "%d", pTarget->nMaxSessions);
    const char *szAuthen = "";
    const char *szMutual = "";
    // One type becomes two keys, and the loader joins them again: CHAP gives authen=yes with
    // mutual=no, mutual CHAP gives yes for both.
    switch (pTarget->authType) {
    case ORVA_ISCSI_AUTH_NONE:
        szAuthen = "no";
        szMutual = "no";
        break;
    case ORVA_ISCSI_AUTH_CHAP:
        szAuthen = "yes";
        szMutual = "no";
        break;
    case ORVA_ISCSI_AUTH_MUTUAL:
        szAuthen = "yes";
        szMutual = "yes";
        break;
    default:
        break;
    }
    // Key names must match those ORVAISCSITargetStructCreate looks up. bkp_obj is 1 or 0 and not
    // yes or no, since its readers parse a number.
    const char *rgPairs[][2] = {
        {"tid", szTid},
        {"name", pTarget->szName},
        {"iqn", pTarget->szIqn},
        {"enabled", YesNo(pTarget->fEnabled)},
        {"authen", szAuthen},
        {"username", pTarget->szUser},
        {"password", pTarget->szPassword},
        {"mutual", szMutual},
        {"mutual_username", pTarget->szMutualUser},
        {"mutual_password", pTarget->szMutualPassword},
        {"hdr_chksum", YesNo(pTarget->fHdrDigest)},
        {"data_chksum", YesNo(pTarget->fDataDigest)},
        {"send_seg_bytes", szSend},
        {"recv_seg_bytes", szRecv},
        {"max_sessions", szMax},
        {"bkp_obj", pTarget->fBkpObj != 0 ? "1" : "0"},
    };
    for (const auto &pair : rgPairs) {
        if (OLIBCSzHashSetValue(ppshHash, pair[0], pair[1]) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int ORVAISCSIConfTargetAdd(const ISCSI_TARGET_NODE *pTarget)
{
    // Values that would not read back as written could add keys or whole
    // sections (e.g. an access entry) to the files.
    if (pTarget == nullptr || !FieldOk(pTarget->szName, sizeof(pTarget->szName)) ||
        !FieldOk(pTarget->szIqn, sizeof(pTarget->szIqn)) || !FieldOk(pTarget->szUser, sizeof(pTarget->szUser)) ||
        !FieldOk(pTarget->szPassword, sizeof(pTarget->szPassword)) ||
        !FieldOk(pTarget->szMutualUser, sizeof(pTarget->szMutualUser)) ||
        !FieldOk(pTarget->szMutualPassword, sizeof(pTarget->szMutualPassword))) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szSection[32];
    snprintf(szSection, sizeof(szSection), "iSCSI_T%d", pTarget->tid);
    return AddSection(kTargetFile, szSection, SetKeys, pTarget);
}

/*
 * Constant tables that pair the text key of a share setting with its ORVA_SHARE_ flag.
 */
#include "share_internal.h"

const ShareIFlagKey g_rgShareStatusKeys[6] = {
    {"fileindex", ORVA_SHARE_FILEINDEX},
    {"mediaindex", ORVA_SHARE_MEDIAINDEX},
    {"edit orvaacl", ORVA_SHARE_EDIT_ACL},
    {"enable recycle bin", ORVA_SHARE_RECYCLE_BIN},
    {"recycle bin admin only", ORVA_SHARE_RECYCLE_ADMIN},
    {"hide unreadable", ORVA_SHARE_HIDE_UNREADABLE},
};

// These keys are phrased as denials: a set flag takes an ftp right away.
const ShareIFlagKey g_rgShareFtpKeys[3] = {
    {"ftp disable list", ORVA_SHARE_FTP_NO_LIST},
    {"ftp disable modify", ORVA_SHARE_FTP_NO_MODIFY},
    {"ftp disable download", ORVA_SHARE_FTP_NO_DOWNLOAD},
};

/*
 * Builds the SFTP record from the FTP settings, two SFTP keys and the chroot list. The two halves
 * fail differently: a settings failure releases the whole record and returns -1, while a failed
 * chroot list is logged, leaves a null pointer and still gives 0. With both bits set the settings
 * must come first, because they zero the record and would lose the list's pointer.
 */
#include <stdlib.h>
#include <string.h>

#include "ftputil_internal.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

using namespace orva::ftputil;

namespace {

// Keeps a null file name away from the %s of the log lines.
const char *ErrFile()
{
    const char *szFile = OLIBCErrGetFile();
    return szFile != nullptr ? szFile : "";
}

int ReadSettings(ORVASFTPCONF *pConf)
{
    ORVAFTPCONF ftp;
    if (ORVAFTPConfigGet(&ftp) != 0) {
        ORVA_LOG("Failed to get ftp config. [0x%04X %s:%d]", OLIBCErrGet(), ErrFile(), OLIBCErrGetLine());
        return -1;
    }
    char szPort[16] = "";
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "sftpPort", szPort, sizeof(szPort), OLIB_FILE_KEY_FIRST) < 0) {
        ORVA_LOG("Failed to get sftpPort of orvainfo.conf. [0x%04X %s:%d]", OLIBCErrGet(), ErrFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    pConf->fEnabled = KeyIsYes("runsftp");
    pConf->fUserChroot = ftp.fUserChroot ? 1 : 0;
    pConf->fAnonymousLogin = ftp.fAnonymousLogin ? 1 : 0;
    pConf->fAnonymousChroot = ftp.fAnonymousChroot ? 1 : 0;
    pConf->fXferLog = ftp.fXferLog ? 1 : 0;
    // An empty value reads as 0 and so becomes port 22 below.
    pConf->port = static_cast<int32_t>(strtol(szPort, nullptr, 10));
    if (pConf->port == 0) {
        pConf->port = 22;
    }
    if (ftp.szAnonymousRoot[0] != '\0') {
        // A heap copy is needed because ftp ends with this function.
        pConf->szAnonymousRoot = strdup(ftp.szAnonymousRoot);
        if (pConf->szAnonymousRoot == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            ORVA_LOG("Failed to copy the anonymous root. [0x%04X %s:%d]", OLIBCErrGet(), ErrFile(),
                     OLIBCErrGetLine());
            return -1;
        }
    }
    return 0;
}

void ReadChrootUsers(ORVASFTPCONF *pConf)
{
    // Frees the list of an earlier call; with the chroot bit alone the caller's pointer must
    // therefore be null or a valid list.
    if (pConf->pslChrootUsers != nullptr) {
        OLIBCSzListFree(pConf->pslChrootUsers);
        pConf->pslChrootUsers = nullptr;
    }
    OLIBSZLIST *pslList = OLIBCSzListAlloc(1024);
    if (pslList == nullptr) {
        ORVA_LOG("Failed to malloc for list. [0x%04X %s:%d]", OLIBCErrGet(), ErrFile(), OLIBCErrGetLine());
        return;
    }
    // Goes in by address because the list may move while it grows; the record gets the final
    // pointer only on success.
    if (ORVAFTPEnumChrootUser(&pslList) < 0) {
        ORVA_LOG("Failed to get chroot user list. [0x%04X %s:%d]", OLIBCErrGet(), ErrFile(), OLIBCErrGetLine());
        OLIBCSzListFree(pslList);
        return;
    }
    pConf->pslChrootUsers = pslList;
}

}  // namespace

extern "C" int ORVASFTPConfigGet(int what, ORVASFTPCONF *pConf)
{
    if (pConf == nullptr) {
        ORVA_LOG("bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (what & ORVA_SFTP_CONF_SETTINGS) {
        memset(pConf, 0, sizeof(*pConf));
        if (ReadSettings(pConf) != 0) {
            ORVASFTPConfigFree(pConf);
            return -1;
        }
    }
    if (what & ORVA_SFTP_CONF_CHROOT) {
        ReadChrootUsers(pConf);
    }
    return 0;
}

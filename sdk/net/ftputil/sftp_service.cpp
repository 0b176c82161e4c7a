/*
 * Hands start, stop and restart to the service script, but works out a reload from the configured
 * port. On port 22 the SSH tool is run to pass on the hang-up; on other ports SFTPHupProcesses
 * signals the processes directly. The settings are read afresh for each reload and released on
 * both branches.
 */
#include "ftputil_internal.h"
#include "orva/errcheck.h"

using namespace orva::ftputil;

namespace {

const char *ErrFile()
{
    const char *szFile = OLIBCErrGetFile();
    return szFile != nullptr ? szFile : "";
}

int Reload()
{
    ORVASFTPCONF conf = {};
    if (ORVASFTPConfigGet(ORVA_SFTP_CONF_SETTINGS, &conf) != 0) {
        return -1;
    }
    int ret = 0;
    if (conf.port == 22) {
        // SFTP is served by the SSH daemon itself.
        if (RunProgram(ORVA_SFTP_SSHD_TOOL, "--hup", "sftpd") < 0) {
            ORVA_LOG("Failed hup SFTP. [0x%04X %s:%d]", OLIBCErrGet(), ErrFile(), OLIBCErrGetLine());
            ret = -1;
        }
    } else {
        ret = SFTPHupProcesses();
    }
    ORVASFTPConfigFree(&conf);
    return ret;
}

}  // namespace

extern "C" int ORVASFTPService(int action)
{
    // Indexed by the action itself, so 3 picks "restart"; slot 0 stands for reload, which returns
    // before the table is used.
    static const char *const rgszWord[] = {nullptr, "start", "stop", "restart"};
    if (action == ORVA_SFTP_RELOAD) {
        return Reload();
    }
    // Keeps the table index within 1 to 3.
    if (action < ORVA_SFTP_START || action > ORVA_SFTP_RESTART) {
        ORVA_LOG("Unknown action: %d", action);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // An exit status of the script is logged, not a failure of the call.
    if (RunProgram(ORVA_SFTP_SCRIPT, rgszWord[action], nullptr) < 0) {
        ORVA_LOG("Failed %s SFTP. [0x%04X %s:%d]", rgszWord[action], OLIBCErrGet(), ErrFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}

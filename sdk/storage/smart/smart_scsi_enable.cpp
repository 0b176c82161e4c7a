#include <string.h>

#include "orva/errcheck.h"
#include "smart_internal.h"

namespace {

constexpr size_t kSelectionCopy = 64;
constexpr uint8_t kDpoFua = 0x10;   // header byte 2: device-specific bit not to be sent back
constexpr uint8_t kEwasc = 0x10;    // page byte 2: report exceptions; DEXCPT (disable) stays 0
constexpr uint8_t kMrieOnRequest = 6;

}  // namespace

// Switches on informational-exception reporting in the Informational
// Exceptions Control mode page.
extern "C" int ScsiSmartEnable(const char *szDevPath, int fd, SMARTCMDIF pfnCmd)
{
    (void)szDevPath;
    if (pfnCmd == nullptr) {
        return -1;
    }
    unsigned char rgCurrent[SMART_BLOCK_SIZE] = {0};
    unsigned char rgChangeable[SMART_BLOCK_SIZE] = {0};
    if (pfnCmd(fd, SMART_CMD_MODE_SENSE_CURRENT, rgCurrent) != 0) {
        ORVA_LOG("sas_command_interface SCSI_MOD_SENSE_CURRENT failed.");
        return -1;
    }
    if (pfnCmd(fd, SMART_CMD_MODE_SENSE_CHANGEABLE, rgChangeable) != 0) {
        ORVA_LOG("sas_command_interface SCSI_MOD_SENSE_CHANGABLE failed.");
        return -1;
    }
    unsigned char rgSelect[SMART_BLOCK_SIZE] = {0};
    memcpy(rgSelect, rgCurrent, kSelectionCopy);
    rgSelect[2] &= static_cast<unsigned char>(~kDpoFua);

    // The page follows the 4-byte header and the block descriptors.
    size_t off = 4 + rgCurrent[3];
    unsigned char *pPage = rgSelect + off;
    const unsigned char *pCur = rgCurrent + off;
    const unsigned char *pChg = rgChangeable + off;
    pPage[2] = pChg[2] != 0 ? static_cast<unsigned char>(kEwasc & pChg[2]) : pCur[2];
    pPage[3] = kMrieOnRequest;
    memset(pPage + 4, 0, 7);  // interval timer, then the report count's upper bytes
    pPage[11] = 1;            // report count 1
    for (int i = 3; i <= 11; i++) {
        if (pChg[i] == 0) {
            pPage[i] = pCur[i];
        }
    }
    if (pfnCmd(fd, SMART_CMD_MODE_SELECT, rgSelect) != 0) {
        ORVA_LOG("sas_command_interface SCSI_MODE_SELECT failed.");
        return -1;
    }
    return 0;
}

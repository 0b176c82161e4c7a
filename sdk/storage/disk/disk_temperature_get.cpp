/*
 * Reads a disk's temperature in one of two ways, chosen by the interface type: a SAS command on
 * the opened device, or the SMART values for other disks. It returns -1 when there is no reading.
 */
#include <fcntl.h>
#include <unistd.h>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/smart.h"

namespace {
constexpr int kInterfaceSas = 2;
constexpr size_t kSasTemperature = 9;
constexpr int kTemperatureMax = 200;  // readings above are nonsense and reported as 0
}  // namespace

extern "C" int ORVADiskTemperatureGet(const char *szPath)
{
    if (szPath == nullptr || ORVADiskTemperatureIsSupported() == 0) {
        return -1;
    }
    int temperature = -1;
    if (ORVADiskInterfaceTypeGet(szPath) == kInterfaceSas) {
        int fd = open(szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            ORVA_LOG("open %s failed.", szPath);
            return -1;
        }
        unsigned char rgBuf[SMART_BLOCK_SIZE] = {0};
        int ret = sas_command_interface(fd, SMART_CMD_SAS_TEMPERATURE, rgBuf);
        close(fd);
        if (ret != 0) {
            ORVA_LOG("sas_command_interface get temp failed.");
            return -1;
        }
        // One unsigned byte of the answer, so this way cannot give a negative reading.
        temperature = rgBuf[kSasTemperature];
    } else {
        SMARTVALUES values;
        if (SmartDataRead(szPath, &values, nullptr) != 0) {
            ORVA_LOG("read value %s fail", szPath);
            return -1;
        }
        temperature = SmartTemperature194Get(&values);
        // Attribute 194 is preferred and 190 is asked only when it gives -1; if both do, the
        // caller gets -1.
        if (temperature == -1) {
            temperature = SmartTemperature190Get(&values);
        }
    }
    // 200 is passed on and 201 becomes 0, while -1 stays as it is.
    return temperature > kTemperatureMax ? 0 : temperature;
}

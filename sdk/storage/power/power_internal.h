// Private pieces of the power-schedule module.
#ifndef ORVA_POWER_INTERNAL_H
#define ORVA_POWER_INTERNAL_H

#include <stdint.h>
#include <sys/ioctl.h>

// The board's auto power-on request: request word in, answer word out.
struct PowerBiosAutoPowerOn {
    uint32_t request;
    uint32_t answer;
};
static_assert(sizeof(PowerBiosAutoPowerOn) == 8, "auto power-on record");

#define ORVA_BIOS_IOC_AUTO_POWER_ON _IOWR('K', 0x17, PowerBiosAutoPowerOn)

#define POWER_SCHED_FILE "/etc/power_sched.conf"
#define POWER_SECTION_ON "Power On schedule"
#define POWER_SECTION_OFF "Power Off schedule"

#endif

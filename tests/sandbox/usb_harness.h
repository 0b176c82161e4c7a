// Helpers for tests of USB and eSATA devices and external disks: the
// kernel's USB device list, sysfs device links and prepared backup disks.
#ifndef ORVA_TEST_USB_HARNESS_H
#define ORVA_TEST_USB_HARNESS_H

#include <stdint.h>

#include <string>

namespace orvatest {

// Puts text in place of "/proc/bus/usb/devices" (a tmpfs over "/proc/bus",
// mounted on first use).
void UsbDeviceList(const std::string &text);

// Makes "/sys/block/<disk>/device" (a tmpfs over "/sys/block", mounted on
// first use) a link to target, an absolute path below "/sys/block" that is
// made as a folder so the link resolves.
void SysBlockDeviceLink(const std::string &disk, const std::string &target);

// Sector 0 of a DOS-partitioned disk: the signature, the first entry's type
// and start sector (little-endian).
std::string MbrSector(unsigned char partType, uint32_t startSector);

// A prepared backup disk's marker sector: the marker text and its NUL, or
// with fNul false another byte after it.
std::string BackupMarkerSector(bool fNul = true);

// A sparse disk image of cbSize bytes with sector 0 as given and, when not
// empty, the marker sector 16064; attached as devPath ("/dev/sdb").
void MakeBackupDisk(const std::string &devPath, unsigned char partType, uint32_t startSector,
                    const std::string &markerSector, uint64_t cbSize = 16u << 20);

}  // namespace orvatest

#endif

// What the USB module reads from outside: the kernel's device list
// "/proc/bus/usb/devices", the device tables "/tmp/usbtab" and
// "/tmp/satatab", the name map "usb.map" and "/tmp/cardreader". Input: a
// selector byte, a device name, a line feed, then up to four parts
// separated by NUL bytes: the device list, the usbtab, the satatab, the
// name map; the rest is the card-reader file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/usb.h"

namespace {

bool Ended(const char *sz, size_t cb)
{
    return strnlen(sz, cb) < cb;
}

void MountTmpfs(const char *szDir)
{
    mkdir(szDir, 0755);
    if (mount("tmpfs", szDir, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755") != 0) {
        perror(szDir);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    MountTmpfs("/proc/bus");
    mkdir("/proc/bus/usb", 0755);
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc.defaults", 0755);
    // "sdq" is a disk behind a USB port: "/sys/block/sdq/device" leads there.
    MountTmpfs("/sys/block");
    mkdir("/sys/block/devices", 0755);
    mkdir("/sys/block/devices/usb1", 0755);
    mkdir("/sys/block/devices/usb1/1-1", 0755);
    mkdir("/sys/block/sdq", 0755);
    if (symlink("../devices/usb1/1-1", "/sys/block/sdq/device") != 0) {
        perror("symlink");
        abort();
    }
    orvafuzz::WriteWhole("/dev/sdq", "", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string name = in.Text();
    const char *const rgszFile[] = {"/proc/bus/usb/devices", "/tmp/usbtab", "/tmp/satatab",
                                    "/usr/orva/etc.defaults/usb.map", "/tmp/cardreader"};
    for (int i = 0; i < 5; i++) {
        std::string part = i < 4 ? in.Text('\0') : in.Rest();
        orvafuzz::WriteWhole(rgszFile[i], part.data(), part.size());
    }

    // The device by its usbtab entry; texts end in their fields.
    ORVAUSBDEVINFO info;
    memset(&info, 0xA5, sizeof(info));
    const char *szName = name.empty() ? "sdq" : name.c_str();
    if (ORVAUSBDevGetInfo(szName, &info) == 0) {
        if (!Ended(info.szDriver, sizeof(info.szDriver)) || !Ended(info.szManufacturer, sizeof(info.szManufacturer)) ||
            !Ended(info.szProduct, sizeof(info.szProduct)) || !Ended(info.szSerial, sizeof(info.szSerial)) ||
            !Ended(info.szIdentity, sizeof(info.szIdentity))) {
            abort();
        }
        int bus = -1, dev = -1;
        if (ORVAUSBIGetNumByName(szName, &bus, &dev) != 0 || bus != info.bus || dev != info.devNum) {
            abort();  // the device found is the one usbtab names
        }
    }
    int bus = -1, dev = -1;
    if (ORVAUSBIGetNumByName(szName, &bus, &dev) == 0 && (bus < 0 || dev < 0)) {
        abort();
    }

    // The name map, into buffers of any size.
    size_t cbVendor = static_cast<size_t>(sel & 0x1F) + 1, cbProduct = static_cast<size_t>(sel >> 5) * 9 + 1;
    std::vector<char> vendor(cbVendor, '\x7F'), product(cbProduct, '\x7F');
    vendor[0] = product[0] = '\0';
    uint32_t vendorId = (info.vendorId & 0xFFFF) != 0xA5A5 ? info.vendorId : 0x0781u;
    ORVAUSBDevLookup(vendorId, vendor.data(), static_cast<int>(cbVendor), sel & 1 ? 0x5567u : 0x0001u,
                     product.data(), static_cast<int>(cbProduct));
    if (!Ended(vendor.data(), cbVendor) || !Ended(product.data(), cbProduct)) {
        abort();
    }

    // Every listed name lies in the caller's buffer, ended there.
    int mask = ORVA_USB_CLASS_ENUM_MASK;
    int cbNeeded = 0;
    int n = ORVAUSBDevEnum(mask, nullptr, 0, &cbNeeded);
    if (n > 0) {
        std::vector<char *> buf(static_cast<size_t>(cbNeeded) / sizeof(char *) + 1);
        int cbBuf = cbNeeded;
        int m = ORVAUSBDevEnum(mask, buf.data(), cbBuf, &cbNeeded);
        if (m != n) {
            abort();
        }
        const char *pBegin = reinterpret_cast<const char *>(buf.data());
        const char *pEnd = pBegin + cbBuf;
        for (int i = 0; i < m; i++) {
            const char *sz = buf[static_cast<size_t>(i)];
            if (sz < pBegin + m * sizeof(char *) || sz >= pEnd ||
                strnlen(sz, static_cast<size_t>(pEnd - sz)) >= static_cast<size_t>(pEnd - sz)) {
                abort();
            }
        }
    }
    if (n < -1) {
        abort();
    }
    int esata = ORVASataDevEnum();
    if (esata != 0 && esata != 1) {
        abort();
    }

    int reader = ORVAUSBIsCardReader("sdq");
    if (reader != 0 && reader != 1) {
        abort();
    }
    return 0;
}

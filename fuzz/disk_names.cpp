// Disk and partition names as the storage functions take them apart, and
// the external-disk numbers read from the GUID tables and number maps.
// Input: a selector byte, a name, a line feed, the GUID table up to a NUL
// byte, then the number map. A name split into disk and number begins
// with the two.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "fuzz_support.h"
#include "orva/disk.h"
#include "orva/usb.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const std::string name = in.Text();
    const std::string table = in.Text('\0');
    const std::string map = in.Rest();
    const int cbBuf = 1 + sel % 40;
    char szBuf[64];
    char szBack[96];

    int n = ORVADiskPartitionNumGet(name.c_str(), szBuf, cbBuf);
    if (n >= 0) {
        if (strnlen(szBuf, cbBuf) >= static_cast<size_t>(cbBuf) || name.rfind(szBuf, 0) != 0) {
            abort();
        }
        // The number is scanned as the first one after the disk name (what
        // follows it is not looked at): the name begins with the two.
        const std::string digits = name.substr(strlen(szBuf), name.find_first_not_of("0123456789", strlen(szBuf)) -
                                                                  strlen(szBuf));
        if (n > 0 && digits.size() < 10 && (digits.empty() || atoi(digits.c_str()) != n)) {
            abort();
        }
    }
    if (ORVADiskPartitionNumRemove(name.c_str(), szBuf, cbBuf) == 0 &&
        (strnlen(szBuf, cbBuf) >= static_cast<size_t>(cbBuf) || name.rfind(szBuf, 0) != 0 ||
         strpbrk(szBuf, "0123456789") != nullptr)) {
        abort();
    }
    const int part = static_cast<int8_t>(sel);
    if (ORVADiskDevicePartitionNameGet(name.c_str(), part, szBack, cbBuf) == 0 &&
        (part < 1 || strnlen(szBack, cbBuf) >= static_cast<size_t>(cbBuf))) {
        abort();
    }
    if (ORVADiskDevicePartitionPathGet(name.c_str(), part, szBack, cbBuf) == 0 &&
        (part < 1 || strnlen(szBack, cbBuf) >= static_cast<size_t>(cbBuf))) {
        abort();
    }
    ORVADISKPOS pos;
    ORVADiskPathParse(name.c_str(), &pos);

    const bool fUsb = (sel & 0x80) != 0;
    orvafuzz::WriteWhole(fUsb ? "/tmp/usbguidtab" : "/tmp/esataguidtab", table.data(), table.size());
    orvafuzz::WriteWhole(fUsb ? "/usr/orva/etc/usbno_guid.map" : "/usr/orva/etc/esatano_guid.map", map.data(),
                         map.size());
    const int kind = fUsb ? ORVA_DISK_PORT_USB : ORVA_DISK_PORT_ESATA;
    int number = 12345;
    if (ORVADiskDevGetPostfixNumber(name.c_str(), &number, kind) == 0 && number < 0) {
        abort();
    }
    number = 12345;
    ORVADiskGuidGetPostfixNumber(name.c_str(), &number, kind);
    return 0;
}

// The kernel's serial-number files and disk paths as the port check reads
// them. Input: a selector byte, a disk path, a line feed, then the serial
// file's content.
#include <stdlib.h>
#include <string.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "fuzz_support.h"
#include "orva/external.h"
#include "orva/list.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    if (mount("tmpfs", "/proc/sys/kernel", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755") != 0) {
        perror("mount tmpfs on /proc/sys/kernel");
        abort();
    }
    mkdir("/etc.defaults", 0755);
    const char szInfo[] = "unique=\"orva_ppc_nas\"\nusbportcfg=\"0x3e\"\n";
    orvafuzz::WriteWhole("/etc.defaults/orvainfo.conf", szInfo, strlen(szInfo));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string path = in.Text();
    std::string serial = in.Rest();
    const char *szFile = (sel & 1) ? "/proc/sys/kernel/orva_custom_serial" : "/proc/sys/kernel/orva_serial";
    orvafuzz::WriteWhole(szFile, serial.data(), serial.size());

    int cbSize = sel >> 1;
    std::vector<char> buf(static_cast<size_t>(cbSize) + 1, '\x7F');
    int r = (sel & 1) ? ORVACustomSerialNumberGet(buf.data(), cbSize) : ORVASerialNumberGet(buf.data(), cbSize);
    if (r == 0 && (strnlen(buf.data(), static_cast<size_t>(cbSize)) >= static_cast<size_t>(cbSize) ||
                   strchr(buf.data(), '\n') != nullptr)) {
        abort();  // at most cbSize - 1 characters, cut at the line end
    }
    if (buf[static_cast<size_t>(cbSize)] != '\x7F') {
        abort();
    }

    int kind = ORVAExternalDiskPortCheck(path.c_str());
    if (kind != ORVA_PORT_NONE && kind != ORVA_PORT_INTERNAL && kind != ORVA_PORT_USB && kind != ORVA_PORT_BOOT) {
        abort();
    }
    return 0;
}

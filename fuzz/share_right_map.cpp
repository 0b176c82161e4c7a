// The share right map as the external-disk code and the share set read and
// write it: the fuzzer's bytes are a key line, a selector and the map file.
// A look-up must end (links may loop), hand out a record exactly when it
// says so, and that record must be a sound share; a set must leave a map
// that gives the share back.
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "orva/error.h"
#include "orva/share.h"

namespace {

const char kMap[] = "/usr/orva/etc/share_right.map";

void Write(const char *szPath, const std::string &text, mode_t mode)
{
    orvafuzz::WriteWhole(szPath, text.data(), text.size());
    chmod(szPath, mode);
}

void CheckGet(const std::string &key)
{
    ORVASHARE *pShare = nullptr;
    const int ret = ORVAShareMapGet(key.c_str(), &pShare);
    if (key.empty()) {
        if (ret != -1 || pShare != nullptr) {
            abort();
        }
        return;
    }
    if (ret < -1 || ret > 2 || (pShare != nullptr) != (ret >= 1)) {
        abort();
    }
    if (pShare != nullptr) {
        if (!BlOLIBIsShareName(pShare->szName) || pShare->szPath[0] != '/') {
            abort();
        }
        // 2 exactly when smb.conf holds a share of that name.
        if ((ret == 2) != (strcasecmp(pShare->szName, "usbshare1") == 0) ||
            (ret == 2 && OLIBCErrGet() != 0x1300)) {
            abort();
        }
    }
    ORVAShareFree(pShare);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    orvafuzz::MakePrivateSettingsDir();
    mkdir("/etc.defaults", 0755);
    Write("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nalice:x:1026:100::/var/services/homes/alice:/bin/sh\n", 0644);
    Write("/etc/shadow", "root:*:20000:0:99999:7:::\nalice:*:20000:0:99999:7:::\n", 0600);
    Write("/etc/orvauser.conf", "alice:0:\n", 0644);
    Write("/usr/orva/etc/private/smbpasswd", "", 0600);
    Write("/etc/orvaappprivilege.conf", "", 0644);
    Write("/etc/group", "root:x:0:\nusers:x:100:alice\n", 0644);
    Write("/etc/group_desc", "", 0644);
    Write("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\n", 0644);
    Write(ORVA_SMB_CONF,
          "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n\tguest ok=yes\n\twriteable=no\n\tread list=alice\n", 0644);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const std::string key = in.Text('\n');
    const uint8_t sel = in.Byte();
    Write(kMap, in.Rest(), 0644);
    CheckGet(key);
    CheckGet("usbshare1");
    // A set with no guid, a guid, or the guid the share already links to.
    const char *rgszGuid[] = {nullptr, "GUID-A|", "GUID-B|"};
    ORVASHARE record = {};
    record.szName = const_cast<char *>("usbshare1");
    record.szPath = const_cast<char *>("/volumeUSB1/usbshare1");
    record.fType = 1;
    record.browseable = 1;
    record.status = (sel & 4) != 0 ? 0x20 : 0;
    record.cbEncKey = 32;
    const int set = ORVAShareMapSet("usbshare1", &record, rgszGuid[sel % 3]);
    if (set != 0 && set != -1) {
        abort();
    }
    if (set == 0) {
        ORVASHARE *pShare = nullptr;
        const int ret = ORVAShareMapGet("usbshare1", &pShare);
        if (ret != 2 || strcmp(pShare->szName, "usbshare1") != 0 ||
            strcmp(pShare->szPath, "/volumeUSB1/usbshare1") != 0) {
            abort();
        }
        ORVAShareFree(pShare);
    }
    CheckGet(key);
    return 0;
}

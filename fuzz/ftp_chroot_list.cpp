// The FTP chroot list "/usr/orva/etc/ftpchroot.conf": listed, added to and
// removed from, starting from any file.
// Input: a selector byte, up to four names (each ended by a line feed; a
// name may hold a carriage return), then the list file.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/ftputil.h"
#include "orva/unicode.h"

namespace {

OLIBSZLIST *Enum()
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(512);
    const int n = ORVAFTPEnumChrootUser(&psl);
    if (n >= 0 && n != psl->nItem) {
        abort();
    }
    for (int i = 0; i < psl->nItem; ++i) {
        const char *szName = psl->item[i];
        if (szName[0] == '\0' || szName[0] == '#' || strchr(szName, '\n') != nullptr) {
            abort();
        }
    }
    return psl;
}

bool Holds(const OLIBSZLIST *psl, const std::string &name)
{
    for (int i = 0; i < psl->nItem; ++i) {
        if (name == psl->item[i] || OLIBCUnicodeUTF8StrCaseCmp(psl->item[i], name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// Whether the name is written and read back as a line of its own.
bool Listable(const std::string &name)
{
    return !name.empty() && name[0] != '#' && name.find('\r') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t selector = in.Byte();
    std::vector<std::string> names;
    for (int i = 0; i < (selector & 3) + 1; ++i) {
        names.push_back(in.Text());
    }
    const std::string file = in.Rest();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    orvafuzz::WriteWhole("/etc/orvainfo.conf", "enableduserhome=\"yes\"\n", 22);
    if (selector & 0x80) {
        unlink(ORVA_FTP_CHROOT_CONF);
    } else {
        orvafuzz::WriteWhole(ORVA_FTP_CHROOT_CONF, file.data(), file.size());
    }
    OLIBCSzListFree(Enum());

    OLIBSZLIST *pslNames = OLIBCSzListAlloc(512);
    bool fLineBreak = false;
    for (const std::string &name : names) {
        OLIBCSzListPush(&pslNames, name.c_str());
        fLineBreak = fLineBreak || name.find('\r') != std::string::npos;
    }
    const bool fDelete = (selector & 0x40) != 0;
    const int ret = fDelete ? ORVAFTPDeleteChrootUser(pslNames) : ORVAFTPAddChrootUser(pslNames);
    OLIBCSzListFree(pslNames);
    if (ret != 0) {
        if (!fDelete && fLineBreak) {
            return 0;  // refused with nothing written
        }
        abort();
    }
    OLIBSZLIST *pslAfter = Enum();
    for (const std::string &name : names) {
        if (Listable(name) && Holds(pslAfter, name) == fDelete) {
            abort();
        }
    }
    OLIBCSzListFree(pslAfter);
    return 0;
}

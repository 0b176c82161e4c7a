// Attribute stream files: side files written by clients become streams by a
// rename, so every byte of one is outside input.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "orva/eas.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    const std::string path = orvafuzz::ScratchDir() + "/f@OrvaEAStream";
    orvafuzz::WriteWhole(path, pData, cb);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
    if (p != nullptr) {
        (void)ORVAEASSearch(p, "x");
        (void)ORVAEASWrite(p, "x", "ab", 2, 3, ORVA_EAS_WRITE_OVERWRITE);
        (void)ORVAEASWrite(p, "new", "value", 5, 0, ORVA_EAS_WRITE_OVERWRITE);
        char buf[64];
        (void)ORVAEASUpdateEntry(p, 0, buf, sizeof(buf), 1);
        (void)ORVAEASClose(p);
    }
    close(fd);
    return 0;
}

// Resource streams of the old layout: written by Mac clients, so the header
// and descriptors read when their attributes are carried over to the file
// are outside input.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "orva/ea.h"
#include "sdk/share/ea/ea_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    const std::string dir = orvafuzz::ScratchDir();
    const std::string path = dir + "/r";
    orvafuzz::WriteWhole(path, pData, cb);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        int fHidden = 7;
        int fReadOnly = 7;
        if (EAIMacAttrRead(fd, &fHidden, &fReadOnly) == 0 && ((fHidden != 0 && fHidden != 1) ||
                                                            (fReadOnly != 0 && fReadOnly != 1))) {
            abort();
        }
        close(fd);
    }
    // The whole conversion: the stream moves, whatever it holds.
    const std::string file = dir + "/f";
    orvafuzz::WriteWhole(file, reinterpret_cast<const uint8_t *>(""), 0);
    mkdir((dir + "/@eaDir").c_str(), 0777);
    mkdir((dir + "/@eaDir/f").c_str(), 0777);
    orvafuzz::WriteWhole(dir + "/@eaDir/f/ORVA:Resource", pData, cb);
    unlink((dir + "/@eaDir/f@OrvaResource").c_str());
    if (ORVAEAUpgrade(file.c_str(), "OrvaResource") != 0 || access((dir + "/@eaDir/f@OrvaResource").c_str(), F_OK) != 0) {
        abort();
    }
    return 0;
}

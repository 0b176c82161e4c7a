// Side files come from clients and resource streams from the AFP server:
// every byte of a conversion's source is outside input. The first byte
// picks the mode (0: stream to side file, 1: side file to stream).
#include <endian.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "orva/ea.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

static uint32_t BE32(const std::string &s, size_t off)
{
    uint32_t v;
    memcpy(&v, s.data() + off, 4);
    return be32toh(v);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    int mode = in.Byte() & 1;
    std::string src = in.Rest();
    const std::string dir = orvafuzz::ScratchDir();
    const std::string szSrc = dir + "/src";
    const std::string szDst = dir + "/._dst";
    orvafuzz::WriteWhole(szSrc, reinterpret_cast<const uint8_t *>(src.data()), src.size());
    unlink(szDst.c_str());
    int rc = EACopyAdouble(szSrc.c_str(), szDst.c_str(), mode);
    struct stat st;
    bool fExists = lstat(szDst.c_str(), &st) == 0;
    if (rc != 0 && rc != -1 && rc != -2 && rc != -5 && rc != -9 && rc != -13 && rc != -14) {
        abort();
    }
    if (rc < 0 && fExists) {
        abort();  // a failed conversion leaves no destination
    }
    if (rc != 0 || !fExists || mode != 0 || src.size() < 26) {
        return 0;
    }
    std::ifstream f(szDst, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (out == src) {
        return 0;  // a two-entry source, copied as it is
    }
    // Otherwise a two-entry side file: count 2, descriptors of the Finder
    // information at 50 and the fork at 82, nothing after the fork.
    if (out.size() < 82 || out[24] != 0 || out[25] != 2 || BE32(out, 4) != 0x00020000) {
        abort();
    }
    for (size_t off = 26; off < 50; off += 12) {
        uint32_t id = BE32(out, off);
        if ((id == 9 && (BE32(out, off + 4) != 50 || BE32(out, off + 8) != 32)) ||
            (id == 2 && (BE32(out, off + 4) != 82 || out.size() > 82 + (uint64_t)BE32(out, off + 8)))) {
            abort();
        }
        if (id != 0 && id != 9 && id != 2) {
            abort();
        }
    }
    return 0;
}

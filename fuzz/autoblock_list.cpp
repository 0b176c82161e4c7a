// The auto-block list as other services leave it: arbitrary bytes walked by
// every record pass. Input: a selector byte (expiry, start offset), the
// address up to the first line feed, then the list file.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "orva/autoblock.h"

namespace {

constexpr uint32_t kNow = 1700000000;

struct Count {
    size_t n = 0;
};

int CountLive(int, AUTOBLOCK_DENY_REC *pRec, void *pArg)
{
    // Only live records reach a record function.
    if (AutoBlockRecTimeGet(pRec) == 0 || pRec->szIp[0] == '\0') {
        abort();
    }
    static_cast<Count *>(pArg)->n++;
    return 0;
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
    const uint8_t sel = in.Byte();
    std::string ip = in.Text();
    const std::string list = in.Rest();
    const std::string path = orvafuzz::ScratchDir() + "/list";
    const std::string out = orvafuzz::ScratchDir() + "/out";
    orvafuzz::WriteWhole(path, list.data(), list.size());

    AUTOBLOCK_MMAP_CTX ctx = {};
    ctx.prot = PROT_READ;
    ctx.flags = MAP_SHARED;
    ctx.lockOp = LOCK_SH | LOCK_NB;
    ctx.openFlags = O_RDONLY;
    ctx.cbFile = static_cast<int32_t>(list.size());
    ctx.cbStart = (sel >> 1) * 44 + (sel >> 5);
    ctx.tNow = kNow;
    ctx.tExpire = (sel & 1) ? 86400 : 0;
    ctx.szPath = path.c_str();
    ctx.pfnRecord = CountLive;
    char *szIp = const_cast<char *>(ip.c_str());

    Count count;
    ctx.mode = AUTOBLOCK_PASS_CALLBACK;
    int ret = AutoBlockIMmapProcess(&ctx, -1, &count);
    if (list.empty() != (ret == -1)) {
        abort();
    }
    if (list.empty()) {
        return 0;
    }
    if (count.n > list.size() / 44) {
        abort();
    }

    // The copy leaves out exactly the records the search finds.
    orvafuzz::WriteWhole(out, "", 0);
    int fdOut = open(out.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fdOut < 0) {
        abort();
    }
    ctx.mode = AUTOBLOCK_PASS_COPY;
    int fNotListed = AutoBlockIMmapProcess(&ctx, fdOut, szIp);
    close(fdOut);
    ctx.mode = AUTOBLOCK_PASS_FIND;
    int fFound = AutoBlockIMmapProcess(&ctx, -1, szIp);
    struct stat st;
    if (fNotListed < 0 || fFound < 0 || fNotListed == fFound || stat(out.c_str(), &st) != 0 ||
        st.st_size % 44 != 0 || static_cast<size_t>(st.st_size) / 44 > count.n) {
        abort();
    }

    // A cleared address is found no more, and the list keeps its size.
    ctx.mode = AUTOBLOCK_PASS_CLEAR;
    ctx.prot = PROT_READ | PROT_WRITE;
    ctx.lockOp = LOCK_EX | LOCK_NB;
    ctx.openFlags = O_RDWR;
    if (AutoBlockIMmapProcess(&ctx, -1, szIp) != 0) {
        abort();
    }
    ctx.mode = AUTOBLOCK_PASS_FIND;
    if (AutoBlockIMmapProcess(&ctx, -1, szIp) != 0 || stat(path.c_str(), &st) != 0 ||
        static_cast<size_t>(st.st_size) != list.size()) {
        abort();
    }
    return 0;
}

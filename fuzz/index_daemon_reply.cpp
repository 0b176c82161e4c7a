// The file-indexing daemon's answers on its socket: whatever a daemon (or
// whoever holds the socket's path) sends back, the request ends with 0 for a
// status of 0 or more, -1 for a refusal, -1 with 0x0A00 for a short answer.
#include <string.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "fuzz_support.h"
#include "orva/error.h"
#include "orva/index.h"

namespace {
int g_fdListen = -1;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    const char szDefaults[] = "supportfileindex=\"yes\"\n";
    mkdir("/etc.defaults", 0755);
    orvafuzz::WriteWhole("/etc.defaults/orvainfo.conf", szDefaults, sizeof(szDefaults) - 1);
    unlink(ORVA_FINDEX_SOCKET);
    g_fdListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, ORVA_FINDEX_SOCKET, sizeof(ORVA_FINDEX_SOCKET));
    if (g_fdListen < 0 || bind(g_fdListen, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(g_fdListen, 4) != 0) {
        __builtin_trap();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    const std::string answer(reinterpret_cast<const char *>(pData), cb);
    std::thread daemon([&answer] {
        const int fd = accept4(g_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        char rgReq[ORVA_FINDEX_MSG_SIZE];
        size_t got = 0;
        while (got < sizeof(rgReq)) {
            const ssize_t n = read(fd, rgReq + got, sizeof(rgReq) - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (!answer.empty() && write(fd, answer.data(), answer.size()) < 0) {
            // the caller may be gone already
        }
        close(fd);
    });
    OLIBCErrSet(0);
    const int ret = ORVAFIndexNotify("docs", 0);
    daemon.join();
    if (cb < 4) {
        if (ret != -1 || OLIBCErrGet() != 0x0A00u) {
            __builtin_trap();
        }
        return 0;
    }
    int32_t status;
    memcpy(&status, pData, 4);
    if (ret != (status < 0 ? -1 : 0) || OLIBCErrGet() != 0) {
        __builtin_trap();
    }
    return 0;
}

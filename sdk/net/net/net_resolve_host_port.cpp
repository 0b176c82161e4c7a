/*
 * Resolves a host through getaddrinfo and stores its IPv4 addresses in the caller's array. When
 * that counts nothing and the name has neither dot nor colon, NetNmbLookup is asked instead.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "net_internal.h"

extern "C" int NetResolveHostPort(const char *szHost, int port, ORVANETRESOLVE *rgRes, int nRes, int fCountAll)
{
    if (szHost == nullptr) {
        return 0;
    }
    if (rgRes == nullptr || nRes < 0) {
        nRes = 0;
    } else {
        memset(rgRes, 0, sizeof(*rgRes) * static_cast<size_t>(nRes));
    }
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    char szPort[16];
    snprintf(szPort, sizeof(szPort), "%d", port);
    struct addrinfo *pAnswers = nullptr;
    int nCount = 0;
    if (getaddrinfo(szHost, port != -1 ? szPort : nullptr, &hints, &pAnswers) == 0) {
        for (const struct addrinfo *pAi = pAnswers; pAi != nullptr; pAi = pAi->ai_next) {
            // Once the array is full, fCountAll decides between counting on and stopping. With
            // nRes 1 and three IPv4 answers the result is 3 or 1, so it can exceed the entries
            // stored.
            if (nCount >= nRes) {
                if (!fCountAll) {
                    break;
                }
                ++nCount;
            } else if (pAi->ai_family == AF_INET) {
                struct sockaddr_in sin;
                memcpy(&sin, pAi->ai_addr, sizeof(sin));
                rgRes[nCount].family = AF_INET;
                inet_ntop(AF_INET, &sin.sin_addr, rgRes[nCount].szAddr, sizeof(rgRes[nCount].szAddr));
                ++nCount;
            }
        }
        freeaddrinfo(pAnswers);
    }
    if (nCount > 0) {
        return nCount;
    }
    if (strchr(szHost, '.') == nullptr && strchr(szHost, ':') == nullptr) {
        return NetNmbLookup(szHost, rgRes, nRes);
    }
    return 0;
}

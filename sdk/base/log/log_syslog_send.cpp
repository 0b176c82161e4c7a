/*
 * Sends one sentence to the syslog forwarder over a local stream socket. Time, class name and
 * priority are gathered first, then a connection is made for this message alone and closed again.
 */
#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/log.h"

extern "C" int ORVALogSyslogSend(int logClass, int level, const char *szSentence)
{
    if (szSentence == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szTime[1024];
    char szClass[1024];
    ORVALogSyslogTime(time(nullptr), szTime, sizeof(szTime));
    ORVALogClassName(logClass, szClass, sizeof(szClass));
    // The message only points at the local buffers and the caller's sentence, so they must outlive
    // the write. The leading 1 is the facility: an error, priority 3, is framed as 1 * 8 + 3,
    // "<11>".
    ORVALOGSYSLOGMSG msg = {1, ORVALogLevelToPriority(level), szTime, szClass, szSentence};

    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        ORVA_LOG("Fail to create socket: %s", strerror(errno));
        return -1;
    }
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and the copy stops one byte short, so the path stays terminated.
    strncpy(addr.sun_path, ORVA_LOG_SYSLOG_SOCKET, sizeof(addr.sun_path) - 1);
    if (connect(sock, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
        ORVA_LOG("Error connecting to target server: %s", strerror(errno));
        close(sock);
        return -1;
    }
    int ret = 0;
    if (ORVALogSyslogSocketWrite(sock, &msg) < 0) {
        ORVA_LOG("Fail to write socket");
        ret = -1;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ret;
}

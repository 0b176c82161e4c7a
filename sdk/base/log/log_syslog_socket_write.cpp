#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "orva/errcheck.h"
#include "orva/log.h"

extern "C" int ORVALogSyslogSocketWrite(int sock, const ORVALOGSYSLOGMSG *pMsg)
{
    if (pMsg == nullptr || pMsg->szTime == nullptr || pMsg->szClass == nullptr || pMsg->szSentence == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char frame[ORVA_LOG_SYSLOG_FRAME] = {};
    // Cut at 1023 bytes; the rest of the frame stays zero.
    snprintf(frame, sizeof(frame), "<%i>%s %s %s", pMsg->facility * 8 + pMsg->priority, pMsg->szTime,
             pMsg->szClass, pMsg->szSentence);
    size_t cbSent = 0;
    while (cbSent < sizeof(frame)) {
        // No SIGPIPE when the forwarder has gone: a failure to report.
        ssize_t n = send(sock, frame + cbSent, sizeof(frame) - cbSent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ORVA_LOG("Fail to send syslog message to socket: %s", strerror(errno));
            return -1;
        }
        cbSent += static_cast<size_t>(n);
    }
    return 0;
}

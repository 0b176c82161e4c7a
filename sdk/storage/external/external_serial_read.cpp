/*
 * Reads the first line of a file into the caller's buffer. The buffer is zeroed and its last byte
 * is never read into, so the text is terminated however many bytes arrive.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "external_internal.h"
#include "orva/errcheck.h"

int ORVAExternalISerialRead(const char *szFile, char *szSerial, int cbSize)
{
    if (szSerial == nullptr) {
        syslog(LOG_ERR, "%s (%d) szSerial can't be null", ORVA_SRC, __LINE__);
        return -1;
    }
    if (cbSize < 1) {
        syslog(LOG_ERR, "%s (%d) cbSize(%d) must be large than 0", ORVA_SRC, __LINE__, cbSize);
        return -1;
    }
    memset(szSerial, 0, static_cast<size_t>(cbSize));
    int fd = open(szFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    size_t cbWant = static_cast<size_t>(cbSize) - 1;
    size_t cbDone = 0;
    // One read may bring fewer bytes than asked, so it repeats until the buffer is full or the
    // file ends.
    while (cbDone < cbWant) {
        ssize_t r = read(fd, szSerial + cbDone, cbWant - cbDone);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            // Bytes from earlier reads are dropped: a failure leaves an empty string.
            szSerial[0] = '\0';
            return -1;
        }
        if (r == 0) {
            break;
        }
        cbDone += static_cast<size_t>(r);
    }
    // Without a line feed, strcspn gives the text's length and this only rewrites the terminator.
    szSerial[strcspn(szSerial, "\n")] = '\0';
    return 0;
}

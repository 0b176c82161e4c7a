#include <errno.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

namespace {

const char kOldCert[] = "/usr/orva/apache/conf/server-ca.crt";
const char kCertDir[] = "/usr/orva/etc/ssl/ssl.intercrt";
const char kNewCert[] = "/usr/orva/etc/ssl/ssl.intercrt/server-ca.crt";

}  // namespace

// The intermediate certificate moves beside the server's own.
extern "C" int UpdateSSLInterCert(void)
{
    struct stat st;
    if (lstat(kOldCert, &st) != 0) {
        return 0;
    }
    // Root copies it where the web server reads it: a link would hand over
    // whatever file it names.
    if (!S_ISREG(st.st_mode)) {
        ORVA_LOG("%s is not a regular file", kOldCert);
        return -1;
    }
    if (UPDTExecuteArgv("/bin/mkdir -p /usr/orva/etc/ssl/ssl.intercrt", "/bin/mkdir", "-p", kCertDir, nullptr) != 0) {
        ORVA_LOG("%s failed.(errno:%d/%m)", "/bin/mkdir -p /usr/orva/etc/ssl/ssl.intercrt", errno);
        return -1;
    }
    // Root writes there: only into a real folder of its own that nobody
    // else may change.
    if (lstat(kCertDir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & 022) != 0) {
        ORVA_LOG("%s is not a folder of root's alone", kCertDir);
        return -1;
    }
    // The copy reaches its name whole and synced before the old one goes:
    // a cut or a failed write leaves the old certificate (and whatever stood
    // at the new name) as it was, never half a certificate where the web
    // server reads it. A link at the new name is replaced, not written
    // through; the copy is root's, not writable by others.
    const char szCopy[] = "/bin/cp /usr/orva/apache/conf/server-ca.crt '/usr/orva/etc/ssl/ssl.intercrt/server-ca.crt'";
    if (UPDTICopyWhole(kOldCert, kNewCert, 0, 0755) != 0) {
        ORVA_LOG("%s failed.(errno:%d/%m)", szCopy, errno);
        return -1;
    }
    UPDTExecuteArgv("/bin/rm /usr/orva/apache/conf/server-ca.crt", "/bin/rm", kOldCert, nullptr);
    return 0;
}

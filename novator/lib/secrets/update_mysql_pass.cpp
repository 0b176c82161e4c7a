/*
 * Re-encrypts the password in the MySQL password file: it is read, put through
 * UpdateEncryptPassCode and written back under the same key. Failures are logged, yet the result
 * is 0 on every path; a failed write-back is what the caller learns of, through the flag.
 */
#include <string.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/error.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "secrets_internal.h"

// The flag is set but never cleared here, so one flag can gather the outcome of several parts. It
// must point to a bool that the caller has initialised.
int UPDTIMySQLPass(bool *pfWriteFailed)
{
    const char kFile[] = "/etc/mysql.pass";
    char szPass[769] = {0};
    int ret = 0;
    if (OLIBCFileGetKeyValue(kFile, "password", szPass, sizeof(szPass), OLIB_FILE_KEY_FIRST) < 0) {
        if (OLIBCErrGet() == 0x0900) {
            // This one error leaves ret at 0: having no password file is no failure.
            ORVA_LOG("Not found /etc/mysql.pass");
        } else {
            const char *szErrFile = OLIBCErrGetFile();
            ORVA_LOG("failed!! [0x%04X %s:%d]", OLIBCErrGet(), szErrFile != nullptr ? szErrFile : "(null)",
                     OLIBCErrGetLine());
            ret = -1;
        }
    } else {
        char *szNew = nullptr;
        if (UpdateEncryptPassCode(szPass, static_cast<int>(strlen(szPass)), &szNew) < 0 || szNew == nullptr ||
            szNew[0] == '\0') {
            ORVA_LOG("Get empty pass word!!\n");
            ret = -1;
        } else if (OLIBCFileSetKeyValue(kFile, "password", szNew, "%s=\"%s\"\n") < 0) {
            // A value left in its old form is a failure, though the step goes on.
            ret = -1;
            *pfWriteFailed = true;
        }
    }
    explicit_bzero(szPass, sizeof(szPass));
    ORVA_LOG("%s, err=%d", "UpdateMySQLPass", ret);
    return 0;
}

extern "C" int UpdateMySQLPass(void)
{
    bool fWriteFailed = false;
    return UPDTIMySQLPass(&fWriteFailed);
}

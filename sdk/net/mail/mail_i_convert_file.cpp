/*
 * Puts the module's variables into the caller's hash, then rewrites the working file from it. The
 * order matters: ReplaceKeys replaces just the keys it finds in the hash.
 */
#include <syslog.h>

#include "mail_internal.h"
#include "orva/errcheck.h"

using namespace orva::mail;

int MailIConvertFile(const char *szWorkFile, OLIBSZHASH **ppshHash)
{
    if (szWorkFile == nullptr || ppshHash == nullptr || *ppshHash == nullptr) {
        syslog(LOG_ERR, "%s (%d) Bad parameter.", ORVA_SRC, __LINE__);
        return -1;
    }
    if (SetVariables(ppshHash, false) != 0) {
        return -1;
    }
    return ReplaceKeys(szWorkFile, *ppshHash);
}

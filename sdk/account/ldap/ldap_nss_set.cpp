#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/ldap.h"
#include "orva/proc.h"
#include "orva/string.h"

namespace {

// The order file from its factory copy: 0, or -1 (0x0700).
int RestoreNsswitch(void)
{
    if (OLIBCFileExist(ORVA_NSSWITCH_CONF) == 1) {
        return 0;
    }
    ORVA_LOG("File %s is not found, trying to copy from %s", ORVA_NSSWITCH_CONF, ORVA_NSSWITCH_CONF_DEFAULT);
    if (OLIBCProcExec("/bin/cp", ORVA_NSSWITCH_CONF_DEFAULT, ORVA_NSSWITCH_CONF, nullptr, nullptr) != 0) {
        ORVA_LOG("File %s is not found", ORVA_NSSWITCH_CONF_DEFAULT);
        ORVA_ERR_SET(ORVA_ERR_DB_NOT_EXIST);
        return -1;
    }
    return 0;
}

// A database or source name as the line holds one: not empty, no blank,
// no control byte.
bool Word(const char *sz)
{
    if (sz[0] == '\0') {
        return false;
    }
    for (; *sz != '\0'; sz++) {
        const unsigned char c = static_cast<unsigned char>(*sz);
        if (c <= ' ' || c == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int ORVALDAPNssSet(const char *szDatabase, const char *szService, int fAdd)
{
    ORVA_CHECK_ARG(((void *)0) != szDatabase, -1);
    ORVA_CHECK_ARG(NULL != szService, -1);
    // An empty source would match every line and remove its first blank; a
    // line break would add a line of its own; a blank or another control
    // byte makes a name the line does not read back as one source (a blank
    // at its end is lost, so the add and the removal would disagree).
    if (!Word(szDatabase) || !Word(szService)) {
        ORVA_LOG("Invaild Argument database=[%s] service=[%s]", szDatabase, szService);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (RestoreNsswitch() != 0) {
        return -1;
    }
    char szKey[1024];
    snprintf(szKey, sizeof(szKey), "%s:", szDatabase);
    char szLine[1024] = "";
    if (OLIBCFileGetLine(ORVA_NSSWITCH_CONF, szKey, szLine, sizeof(szLine), OLIB_FILE_MATCH_START) < 0) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    // The write replaces the line the read found, matched the same way: a
    // substring match would hit "netgroup:" for "group:".
    const bool fHas = OLIBCFileLineMatch(szLine, szService, 0) == 1;
    if (fAdd == 1) {
        if (fHas) {
            return 0;
        }
        char szNew[2048];
        snprintf(szNew, sizeof(szNew), "%s %s", szLine, szService);
        return OLIBCFileSetLine(ORVA_NSSWITCH_CONF, szKey, szNew, OLIB_FILE_MATCH_START) < 0 ? -1 : 0;
    }
    if (fAdd == 0) {
        if (!fHas) {
            return 0;
        }
        char szPattern[1024];
        snprintf(szPattern, sizeof(szPattern), " %s", szService);
        char szNew[1024];
        if (OLIBCStrRemove(szLine, szPattern, szNew, sizeof(szNew)) != 1 &&
            OLIBCStrRemove(szLine, szService, szNew, sizeof(szNew)) != 1) {
            return -1;
        }
        return OLIBCFileSetLine(ORVA_NSSWITCH_CONF, szKey, szNew, OLIB_FILE_MATCH_START) < 0 ? -1 : 0;
    }
    return 0;
}

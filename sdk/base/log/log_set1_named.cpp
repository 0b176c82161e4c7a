/*
 * Logs one event: it settles the class's size limit and path from the configuration, writes the
 * record to the file, then forwards the event's text if the syslog server is enabled. The limit
 * goes through the global g_cbLimit, which must be set before ORVALogRecordWriteNamed runs because
 * the placing of the record reads it. The file comes first, so a failed forward returns -1
 * although the record is already stored.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "log_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

using namespace orva::log;

namespace {

// A decimal number that fits 32 bits; anything else counts as missing.
bool ParseLimit(const char *szValue, uint32_t *pLimit)
{
    // strtoull would take leading blanks and a sign, and turn "-1" into a huge value, so the first
    // character must be a digit.
    if (szValue[0] < '0' || szValue[0] > '9') {
        return false;
    }
    char *pEnd;
    errno = 0;
    unsigned long long v = strtoull(szValue, &pEnd, 10);
    // "64K" fails at the leftover "K" and "4294967296" is one past the range; in both cases
    // *pLimit keeps its value.
    if (errno != 0 || *pEnd != '\0' || v > UINT32_MAX) {
        return false;
    }
    *pLimit = static_cast<uint32_t>(v);
    return true;
}

const char *Stored(const char *szArg)
{
    // Null is stored as an empty string and an empty string as one blank, so the two stay distinct
    // in the record.
    return szArg == nullptr ? "" : szArg[0] == '\0' ? " " : szArg;
}

}  // namespace

extern "C" int ORVALogSet1Named(const char *szUser, int logClass, int level, uint32_t eventId, const char *szArg1,
                                const char *szArg2, const char *szArg3, const char *szArg4)
{
    if (logClass < 1 || logClass > 8) {
        syslog(LOG_ERR, "logclass error!");
        return -1;
    }
    // pClass is used below without a null test, so a class that has no row must leave before the
    // lookup.
    if (logClass == ORVA_LOG_CLASS_CURCONN) {
        return -1;
    }
    // These two classes share one file, limit and path; the caller's own class is still the one
    // sent to syslog.
    const int fileClass = logClass == ORVA_LOG_CLASS_MAN ? ORVA_LOG_CLASS_SYS : logClass;
    const LogClass *pClass = LogClassGet(fileClass);

    if (!ConfHoldsAKey()) {
        if (ORVALogConfCreate() != 0) {
            return -1;
        }
        g_cbLimit = pClass->cbLimit;
        // The result is not checked: a resize that fails does not stop the event from being
        // logged.
        ORVALogChangeSize(g_cbLimit, fileClass);
    } else {
        if (fileClass != ORVA_LOG_CLASS_SYS) {
            syslog(LOG_INFO, "ORVA : log file %s opened", ORVA_LOG_CONF);
        }
        // Ten digits, enough for 4294967295, and the terminator.
        char szSize[11];
        uint32_t cbLimit;
        if (OLIBCFileGetKeyValue(ORVA_LOG_CONF, pClass->szSizeKey, szSize, sizeof(szSize), OLIB_FILE_KEY_FIRST) > 0 &&
            ParseLimit(szSize, &cbLimit)) {
            g_cbLimit = cbLimit;
            ORVALogChangeSize(g_cbLimit, fileClass);
        } else {
            // Without a usable size the built-in limit governs this write, and the existing file
            // is not resized.
            g_cbLimit = pClass->cbLimit;
        }
    }
    char szPath[kcbPathConf];
    if (OLIBCFileGetKeyValue(ORVA_LOG_CONF, pClass->szPathKey, szPath, sizeof(szPath), OLIB_FILE_KEY_FIRST) <= 0) {
        snprintf(szPath, sizeof(szPath), "%s", pClass->szPath);
    }
    const char *szA1 = Stored(szArg1);
    const char *szA2 = Stored(szArg2);
    const char *szA3 = Stored(szArg3);
    const char *szA4 = Stored(szArg4);
    if (ORVALogRecordWriteNamed(szUser, szPath, level, eventId, szA1, szA2, szA3, szA4) < 0) {
        return -1;
    }
    if (ORVALogSyslogServerEnabled() == 1) {
        char *szText = ORVALogEventText(eventId, ORVA_LOG_DEFAULT_LANG, szA1, szA2, szA3, szA4);
        if (szText == nullptr) {
            ORVA_LOG("Fail to convert event key.");
            return -1;
        }
        int ret = ORVALogSyslogSend(logClass, level, szText);
        free(szText);
        if (ret < 0) {
            ORVA_LOG("Fail to send syslog to remote server.");
            return -1;
        }
    }
    return 0;
}

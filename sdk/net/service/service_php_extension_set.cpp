#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"

namespace {

std::string Trim(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The value as PHP reads it: blanks around it, one pair of double quotes
// and a trailing ";" comment set aside. False for a quoted value followed by
// anything but a comment (PHP reads no such line as an extension).
bool PhpValue(const std::string &raw, std::string *pValue)
{
    const std::string value = Trim(raw);
    if (value.empty() || value[0] != '"') {
        *pValue = Trim(value.substr(0, value.find(';')));
        return true;
    }
    const size_t close = value.find('"', 1);
    if (close == std::string::npos) {
        return false;
    }
    const std::string rest = Trim(value.substr(close + 1));
    if (!rest.empty() && rest[0] != ';') {
        return false;
    }
    *pValue = value.substr(1, close - 1);
    return true;
}

// True when the line is the extension line of szName, switched on or off.
bool IsExtensionLine(const std::string &line, const char *szName)
{
    const size_t eq = line.find('=');
    std::string value;
    if (eq == std::string::npos || !PhpValue(line.substr(eq + 1), &value) || value != szName) {
        return false;
    }
    std::string key = Trim(line.substr(0, eq));
    if (!key.empty() && key[0] == ';') {
        key[0] = ' ';
    }
    return Trim(key) == "extension";
}

}  // namespace

extern "C" int ORVAServicePHPExtensionSet(int fEnable, const char *szName)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr, -1);
    FILE *fpIn = fopen(ORVA_SERVICE_PHP_EXTENSION_INI, "re");
    if (fpIn == nullptr) {
        ORVA_LOG("open %s failed (%s)", ORVA_SERVICE_PHP_EXTENSION_INI, strerror(errno));
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_SERVICE_PHP_EXTENSION_INI, fpIn) != 0) {
        ORVA_LOG("mkstemp %s failed (%s)", ORVA_SERVICE_PHP_EXTENSION_INI ".XXXXXX", strerror(errno));
        return -1;
    }
    const std::string wanted = std::string(fEnable ? "" : ";") + "extension = " + szName + "\n";
    bool fChanged = false;
    char *pLine = nullptr;
    size_t cbLine = 0;
    ssize_t cch;
    errno = 0;
    while ((cch = getline(&pLine, &cbLine, rw.fpIn)) > 0) {
        std::string line(pLine, static_cast<size_t>(cch));
        if (strstr(pLine, szName) != nullptr && IsExtensionLine(line, szName)) {
            fChanged = fChanged || line != wanted;
            line = wanted;
        }
        if (fwrite(line.data(), 1, line.size(), rw.fpOut) != line.size()) {
            ORVA_LOG("write file fail! (%s)", strerror(errno));
            ORVA_ERR_SET(ORVA_ERR_WRITE);
            free(pLine);
            OLIBCFileRewriteAbort(&rw);
            return -1;
        }
    }
    free(pLine);
    if (ferror(rw.fpIn)) {
        ORVA_LOG("parse error! (%s)", strerror(errno));
        ORVA_ERR_SET(ORVA_ERR_READ);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    // Nothing to switch: the list stays the very same file.
    if (!fChanged) {
        OLIBCFileRewriteAbort(&rw);
        return 0;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("rename error! (%s)", strerror(errno));
        return -1;
    }
    return 0;
}

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"

namespace {

const char kKey[] = "open_basedir";

std::string Trim(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> Split(const std::string &s)
{
    std::vector<std::string> v;
    size_t start = 0;
    for (;;) {
        const size_t colon = s.find(':', start);
        v.push_back(s.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) {
            return v;
        }
        start = colon + 1;
    }
}

std::string Join(const std::vector<std::string> &v)
{
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        s += (i == 0 ? "" : ":") + v[i];
    }
    return s;
}

}  // namespace

// Paths are whole entries of the ":" list: a path is never taken for a
// part of a longer one ("/volume1/web" is not in "/volume1/web2").
extern "C" int ORVAServicePHPOpenBasedirSet(const char *szPath, int fAdd)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr, -1);
    char szValue[4096] = "";
    // PHP takes the last line of a key; the write leaves that one line.
    const int cch =
        OLIBCFileGetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, kKey, szValue, sizeof(szValue), OLIB_FILE_KEY_LAST);
    // A value that is there but cannot be read (too long, an I/O error) is
    // never replaced by the path alone: its entries would be lost.
    if (cch < 0 && access(ORVA_SERVICE_PHP_USER_SETTING, F_OK) == 0) {
        ORVA_LOG("OLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], orvaerr=[0x%04X %s:%d]",
                 ORVA_SERVICE_PHP_USER_SETTING, kKey, OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    if (cch <= 0 || szValue[0] == '\0') {
        ORVA_LOG("OLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], orvaerr=[0x%04X %s:%d]",
                 ORVA_SERVICE_PHP_USER_SETTING, kKey, OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        szValue[0] = '\0';
    }
    // The reader trims the value as it stands in the line, a NUL byte and what
    // follows it included: the value up to the NUL may keep blanks at its end
    // that the written line would lose, hiding an entry that ends there.
    std::string value = Trim(szValue);
    const std::string path = szPath;
    if (fAdd) {
        value = Trim(value.substr(0, value.find(';')));
        if (value.empty()) {
            value = path;
        } else {
            std::vector<std::string> entries = Split(value);
            bool fFound = false;
            for (const std::string &entry : entries) {
                fFound = fFound || entry == path;
            }
            if (!fFound) {
                value = path + ":" + value;
            }
        }
    } else if (!value.empty()) {
        std::vector<std::string> entries = Split(value);
        std::vector<std::string> kept;
        for (const std::string &entry : entries) {
            if (entry != path) {
                kept.push_back(entry);
            }
        }
        if (kept.size() != entries.size()) {
            value = Join(kept);
        }
    }
    // A failed write is a failure: the caller must not believe PHP may
    // reach (or no longer reach) the path.
    if (OLIBCFileSetKeyValue(ORVA_SERVICE_PHP_USER_SETTING, kKey, value.c_str(), "%s= %s\n") < 0) {
        ORVA_LOG("Failed to set php configuration: [%s], orvaerr=[0x%04X %s:%d]", value.c_str(), OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}

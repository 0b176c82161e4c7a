// PHP settings: the extension list "/usr/orva/etc/php/extension.ini" as
// switched by ORVAServicePHPExtensionSet, and "open_basedir" of
// "/usr/orva/etc/php/user-setting.ini" as changed by
// ORVAServicePHPOpenBasedirSet.
// Input: a selector byte (bit 0: the extension list, else open_basedir;
// bit 1: enable / add), a name or path ended by a line feed, then the file.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/file.h"
#include "orva/service.h"

namespace {

std::string ReadAll(const char *szPath)
{
    std::ifstream in(szPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Lines(const std::string &s)
{
    std::vector<std::string> v;
    size_t start = 0;
    while (start < s.size()) {
        size_t lf = s.find('\n', start);
        if (lf == std::string::npos) {
            lf = s.size();
        }
        v.push_back(s.substr(start, lf - start));
        start = lf + 1;
    }
    return v;
}

std::string Trim(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// 1 when PHP loads the extension of the line, 0 when the line is that
// extension's line commented out, -1 when it is another line. The value as
// PHP reads it: one pair of double quotes, blanks and a ";" comment aside.
int ExtensionState(const std::string &line, const std::string &name)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        return -1;
    }
    std::string key = Trim(line.substr(0, eq));
    const bool fOff = !key.empty() && key[0] == ';';
    if (Trim(fOff ? key.substr(1) : key) != "extension") {
        return -1;
    }
    std::string value = Trim(line.substr(eq + 1));
    if (!value.empty() && value[0] == '"') {
        const size_t close = value.find('"', 1);
        if (close == std::string::npos) {
            return -1;
        }
        const std::string rest = Trim(value.substr(close + 1));
        if (!rest.empty() && rest[0] != ';') {
            return -1;
        }
        value = value.substr(1, close - 1);
    } else {
        value = Trim(value.substr(0, value.find(';')));
    }
    return value == name ? (fOff ? 0 : 1) : -1;
}

// The entries of an open_basedir value as PHP reads it (a ";" comment
// aside); false for values whose entries the check leaves out.
bool PlainEntries(const std::string &raw, std::vector<std::string> *pEntries)
{
    const std::string value = Trim(raw.substr(0, raw.find(';')));
    if (value.size() > 4000 || value.find_first_of(std::string("\"\r\n\0", 4)) != std::string::npos) {
        return false;
    }
    pEntries->clear();
    size_t start = 0;
    for (;;) {
        const size_t colon = value.find(':', start);
        // Blanks at an entry's ends may go with the blanks of the value's end.
        const size_t len = colon == std::string::npos ? std::string::npos : colon - start;
        pEntries->push_back(Trim(value.substr(start, len)));
        if (colon == std::string::npos) {
            return true;
        }
        start = colon + 1;
    }
}

void Extension(bool fEnable, const std::string &name, const std::string &file)
{
    const char *szFile = ORVA_SERVICE_PHP_EXTENSION_INI;
    orvafuzz::WriteWhole(szFile, file.data(), file.size());
    const int ret = ORVAServicePHPExtensionSet(fEnable ? 1 : 0, name.c_str());
    const std::string after = ReadAll(szFile);
    if (ret != 0) {
        if (after != file) {
            abort();  // a failure leaves the list as it was
        }
        return;
    }
    // Line for line: only the extension lines of the name change, into
    // exactly the switched line.
    const std::vector<std::string> before = Lines(file);
    const std::vector<std::string> now = Lines(after);
    if (before.size() != now.size()) {
        abort();
    }
    const std::string on = "extension = " + name;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] != now[i] && now[i] != (fEnable ? on : ";" + on)) {
            abort();
        }
        // Every line PHP reads as the extension's is switched as asked.
        if (name.find_first_of(std::string("\"; \t\r\n\0", 7)) == std::string::npos && !name.empty() &&
            ExtensionState(before[i], name) >= 0 && ExtensionState(now[i], name) != (fEnable ? 1 : 0)) {
            abort();
        }
    }
}

void Basedir(bool fAdd, const std::string &path, const std::string &file)
{
    const char *szFile = ORVA_SERVICE_PHP_USER_SETTING;
    orvafuzz::WriteWhole(szFile, file.data(), file.size());
    // The value PHP uses: the last line of the key.
    char szBefore[8192] = "";
    const bool fBefore = OLIBCFileGetKeyValue(szFile, "open_basedir", szBefore, sizeof(szBefore), 1) > 0;
    if (ORVAServicePHPOpenBasedirSet(path.c_str(), fAdd ? 1 : 0) != 0) {
        return;
    }
    char szValue[8192] = "";
    if (OLIBCFileGetKeyValue(szFile, "open_basedir", szValue, sizeof(szValue), 1) <= 0) {
        return;  // an empty value (or one the key reader cannot hold)
    }
    // Every entry of that value but a removed path stays an entry.
    std::vector<std::string> old;
    std::vector<std::string> now;
    const bool fPlainPath =
        path.find_first_of(std::string(";\"\r\n\0", 5)) == std::string::npos && path == Trim(path);
    if (fBefore && fPlainPath && file.find('\0') == std::string::npos && PlainEntries(szBefore, &old) &&
        PlainEntries(szValue, &now)) {
        for (const std::string &entry : old) {
            bool fKept = entry.empty() || (!fAdd && entry == path);
            for (const std::string &e : now) {
                fKept = fKept || e == entry;
            }
            if (!fKept) {
                abort();
            }
        }
    }
    bool fFound = false;
    std::string value = szValue;
    size_t start = 0;
    for (;;) {
        const size_t colon = value.find(':', start);
        fFound = fFound || value.substr(start, colon == std::string::npos ? std::string::npos : colon - start) == path;
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    // An added path is an entry; a removed one is none.
    // (Paths the key reader cannot give back whole are left out.)
    const bool fPlain = path.find_first_of(":\"") == std::string::npos && !path.empty() &&
                        path.find_first_of(" \t\r") != 0 && path.find_last_of(" \t\r") != path.size() - 1;
    if (fPlain && fFound != fAdd) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t selector = in.Byte();
    const std::string name = in.Text();
    const std::string file = in.Rest();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    mkdir("/usr/orva/etc/php", 0755);
    if (selector & 1) {
        Extension((selector & 2) != 0, name, file);
    } else {
        Basedir((selector & 2) != 0, name, file);
    }
    return 0;
}

// The network-backup server's account files: the "auth users =" line of
// "/etc/rsyncd.conf" and the "name:secret" lines of "/etc/rsyncd.secrets".
// Input: a selector byte, two account names and a secret (each ended by a
// line feed), the conf file ended by a form feed, then the secrets file.
#include <ctype.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sdk/net/netbkp/netbkp_internal.h"
#include "sdk/net/netbkp/netbkp_secrets_file.h"
#include "fuzz_support.h"
#include "orva/file.h"

namespace {

std::string ReadAll(const char *szPath)
{
    std::string s;
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return s;
    }
    char rgBuf[4096];
    ssize_t n;
    while ((n = read(fd, rgBuf, sizeof(rgBuf))) > 0) {
        s.append(rgBuf, static_cast<size_t>(n));
    }
    close(fd);
    return s;
}

// Account names as the callers give them: letters, digits, '.', '-', '_'.
std::string Name(const std::string &s)
{
    std::string name;
    for (char c : s) {
        if ((isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') && name.size() < 14) {
            name += c;
        }
    }
    return name;
}

// The names of the "auth users =" line, blanks around each dropped.
std::vector<std::string> AuthUsers(const char *szLine)
{
    std::vector<std::string> v;
    const char *p = strchr(szLine, '=');
    std::string rest = p != nullptr ? p + 1 : "";
    size_t off = 0;
    for (;;) {
        size_t comma = rest.find(',', off);
        std::string item = rest.substr(off, comma == std::string::npos ? std::string::npos : comma - off);
        size_t first = item.find_first_not_of(" \t");
        size_t last = item.find_last_not_of(" \t\r");
        v.push_back(first == std::string::npos ? "" : item.substr(first, last - first + 1));
        if (comma == std::string::npos) {
            return v;
        }
        off = comma + 1;
    }
}

// The modules of a conf file: from its first header (a line whose first
// non-blank is "[") to the end. Each module's own lines are no part of the
// accounts' list.
std::string Modules(const std::string &text)
{
    for (size_t off = 0; off < text.size();) {
        const size_t b = text.find_first_not_of(" \t", off);
        if (b != std::string::npos && text[b] == '[') {
            return text.substr(off);
        }
        const size_t lf = text.find('\n', off);
        off = lf == std::string::npos ? text.size() : lf + 1;
    }
    return "";
}

size_t CountLinesOf(const std::string &text, const std::string &name, std::string *pFirst)
{
    size_t n = 0;
    size_t off = 0;
    while (off < text.size()) {
        size_t lf = text.find('\n', off);
        std::string line = text.substr(off, lf == std::string::npos ? std::string::npos : lf - off);
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
            if (n++ == 0 && pFirst != nullptr) {
                *pFirst = line;
            }
        }
        off = lf == std::string::npos ? text.size() : lf + 1;
    }
    return n;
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
    const uint8_t sel = in.Byte();
    const std::string rawName = in.Text('\n');
    const std::string oldName = Name(rawName);
    const std::string newName = Name(in.Text('\n'));
    const std::string secret = in.Text('\n').substr(0, 200);
    const std::string conf = in.Text('\f');
    const std::string secrets = in.Rest();
    orvafuzz::WriteWhole(ORVA_NETBKP_CONF, conf.data(), conf.size());
    orvafuzz::WriteWhole(ORVA_NETBKP_SECRETS, secrets.data(), secrets.size());

    // The account list: a failure leaves the file as it was; a name added
    // is in the list afterwards; the modules' lines stand as they were.
    const int action = 1 + sel % 3;
    if (!oldName.empty() && !newName.empty()) {
        if (NetBackupSetAuthUser(oldName.c_str(), newName.c_str(), action) != 0) {
            if (ReadAll(ORVA_NETBKP_CONF) != conf) {
                abort();
            }
        } else if (const std::string after = ReadAll(ORVA_NETBKP_CONF);
                   Modules(conf).empty() ? !Modules(after).empty()
                                         : after.size() < Modules(conf).size() ||
                                               after.compare(after.size() - Modules(conf).size(),
                                                             std::string::npos, Modules(conf)) != 0) {
            abort();
        } else if (action != ORVA_NETBKP_REMOVE) {
            char szLine[NETBKP_AUTH_LINE_MAX + 1];
            if (OLIBCFileGetLine(ORVA_NETBKP_CONF, NETBKP_AUTH_KEY, szLine, sizeof(szLine), OLIB_FILE_MATCH_START) <= 0) {
                abort();
            }
            bool fFound = false;
            for (const std::string &user : AuthUsers(szLine)) {
                fFound = fFound || strcasecmp(user.c_str(), newName.c_str()) == 0;
            }
            if (!fFound) {
                abort();
            }
        }
    }

    // A secret read ends inside the buffer given.
    char szOut[24];
    memset(szOut, 'Z', sizeof(szOut));
    const int cbOut = sel & 0x0F;
    if (ORVANetBackupGetServerPasswd(rawName.c_str(), szOut, cbOut) == 0 && cbOut > 0 &&
        strnlen(szOut, static_cast<size_t>(cbOut)) >= static_cast<size_t>(cbOut)) {
        abort();
    }
    if (memcmp(szOut + cbOut, "ZZZZZZZZ", 8) != 0) {
        abort();
    }

    // A rewrite leaves one line of the kept name, the new one, none of the
    // dropped name and every other line; the secret then reads back.
    if (newName.empty() || secret.empty() || newName == "admin") {
        return 0;
    }
    const std::string line = newName + ":" + secret;
    const char *szDrop = (sel & 0x10) && !oldName.empty() ? oldName.c_str() : nullptr;
    if (NetBkpSecretsRewrite(szDrop, newName.c_str(), line.c_str()) < 0) {
        if (ReadAll(ORVA_NETBKP_SECRETS) != secrets) {
            abort();
        }
        return 0;
    }
    const std::string after = ReadAll(ORVA_NETBKP_SECRETS);
    std::string first;
    if (CountLinesOf(after, newName, &first) != 1 || first != line ||
        (szDrop != nullptr && oldName != newName && CountLinesOf(after, oldName, nullptr) != 0)) {
        abort();
    }
    char szSecret[256];
    if (ORVANetBackupGetServerPasswd(newName.c_str(), szSecret, sizeof(szSecret)) != 0 || secret != szSecret) {
        abort();
    }
    return 0;
}

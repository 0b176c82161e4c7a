/*
 * Writes a fresh krb5 configuration: the realm from the join info as the default, and a kdc line
 * for each named controller when the caller asks for them. Returns 1 on success and -1 on failure.
 * The file is truncated at open, so a failed write leaves it incomplete.
 */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "orva/domain.h"
#include "orva/errcheck.h"

extern "C" int WINICreateKrb5Conf(const ORVAWINJOININFO *pInfo, int fWithIp, int fDnsLookupKdc)
{
    ORVA_CHECK_ARG_QUIET(pInfo != nullptr, -1);
    const int fd = open(ORVA_WIN_KRB5_CONF, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    std::string list;
    if (fWithIp != 0 && pInfo->szPasswordServer[0] != '\0') {
        list.assign(pInfo->szPasswordServer, strnlen(pInfo->szPasswordServer, sizeof(pInfo->szPasswordServer)));
    }
    // An empty list yields no kdc line, so DNS lookup is turned on whatever the caller passed.
    if (list.empty()) {
        fDnsLookupKdc = 1;
    }
    std::string text = std::string("[libdefaults]\n\tdefault_realm = ") + pInfo->szRealm +
                       "\n\tdns_lookup_realm = true\n\tdns_lookup_kdc = " + (fDnsLookupKdc == 1 ? "true" : "false") +
                       "\n\n[realms]\n\t" + pInfo->szRealm + " = {\n";
    size_t pos = 0;
    while (!list.empty() && pos <= list.size()) {
        size_t end = list.find(',', pos);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string entry = list.substr(pos, end - pos);
        // Steps past the comma: for "a,b" pos goes 0, 2, 4, and 4 > 3 ends the loop.
        pos = end + 1;
        // "*" asks for discovery; an empty entry names no controller.
        if (entry == "*" || entry.empty()) {
            continue;
        }
        // Drops a port: "dc1:88" becomes "dc1".
        text += "\t\tkdc = " + entry.substr(0, entry.find(':')) + "\n";
    }
    text += "\t}\n";
    const bool fWritten = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !fWritten) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    return 1;
}

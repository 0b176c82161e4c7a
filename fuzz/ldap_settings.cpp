// The LDAP client settings: a DN taken apart into its domain name, the
// daemon's settings file read by key, and a source added to and removed
// from a database line of "/etc/nsswitch.conf". Input: a size byte, then
// the DN, the settings file, the order file, the database and the source,
// each ended by a form feed.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/error.h"
#include "orva/ldap.h"

namespace {

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The "dc" values of a DN as its documented rule takes them; false when an
// RDN has no "=".
bool DcValues(const std::string &dn, std::vector<std::string> *pValues)
{
    size_t pos = 0;
    while (pos <= dn.size()) {
        const size_t comma = dn.find(',', pos);
        const std::string rdn = dn.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!rdn.empty()) {
            const size_t eq = rdn.find('=');
            if (eq == std::string::npos) {
                return false;
            }
            if (strcasecmp(rdn.substr(0, eq).c_str(), "dc") == 0) {
                pValues->push_back(rdn.substr(eq + 1));
            }
        }
        if (comma == std::string::npos) {
            break;
        }
        pos = comma + 1;
    }
    return true;
}

std::string Lower(std::string s)
{
    for (char &c : s) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint32_t cbOut = 1 + in.Byte() % 64;
    const std::string dn = in.Text('\f');
    const std::string conf = in.Text('\f');
    const std::string nss = in.Text('\f');
    const std::string database = in.Text('\f');
    const std::string service = in.Text('\f');

    // The domain name: the dc values joined with dots, lower-cased, whole
    // or refused.
    std::vector<std::string> values;
    const bool fParsed = DcValues(dn, &values);
    std::string joined;
    for (size_t i = 0; i < values.size(); i++) {
        joined += (i > 0 ? "." : "") + values[i];
    }
    char szOut[80];
    memset(szOut, 'Z', sizeof(szOut));
    const int ret = ORVALDAPDNDomainNameGet(dn.c_str(), szOut, cbOut);
    if (!fParsed || values.empty()) {
        if (ret != -1 || OLIBCErrGet() != ORVA_ERR_LINE_FORMAT) {
            abort();
        }
    } else if (joined.size() >= cbOut) {
        if (ret != -1 || OLIBCErrGet() != ORVA_ERR_LDAP_NAME_SIZE) {
            abort();
        }
    } else if (ret != 0 || Lower(joined) != szOut) {
        abort();
    }
    if (szOut[cbOut] != 'Z') {
        abort();  // never beyond the size given
    }
    if (ORVALDAPDNDomainComponentGet(dn.c_str(), szOut, cbOut) == 0 &&
        (values.empty() || Lower(values[0]).substr(0, cbOut - 1) != szOut)) {
        abort();
    }

    orvafuzz::WriteWhole(ORVA_LDAP_NSLCD_CONF, conf.data(), conf.size());
    char szValue[80];
    memset(szValue, 'Z', sizeof(szValue));
    const int found = ORVALDAPInfoGetFromConf(ORVA_LDAP_NSLCD_CONF, "base", szValue, cbOut);
    if (found < -1 || found > 1 || (found == 1 && strnlen(szValue, cbOut) >= cbOut) || szValue[cbOut] != 'Z') {
        abort();
    }

    // Adding a source the line lacks and removing it again gives the file
    // back (a last line written gets its line end); other lines are never
    // touched.
    orvafuzz::WriteWhole(ORVA_NSSWITCH_CONF, nss.data(), nss.size());
    const int added = ORVALDAPNssSet(database.c_str(), service.c_str(), 1);
    const std::string afterAdd = ReadAll(ORVA_NSSWITCH_CONF);
    const int removed = ORVALDAPNssSet(database.c_str(), service.c_str(), 0);
    const auto word = [](const std::string &s) {
        return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == 0x7f;
        });
    };
    const bool fRefused = !word(database) || !word(service);
    if (fRefused && (added != -1 || removed != -1 || afterAdd != nss)) {
        abort();
    }
    if (added == 0 && removed == 0) {
        const std::string after = ReadAll(ORVA_NSSWITCH_CONF);
        if (afterAdd != nss && after != nss && after != nss + "\n") {
            abort();
        }
    }
    return 0;
}

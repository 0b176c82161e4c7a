// The PPPoE settings: "/etc/ppp/pppoe.conf" and the PPP password file
// "/etc/ppp/pap-secrets" as read back, and the round trip of a user name
// and password through both files.
// Input: a selector byte, a user name and a password (each ended by a line
// feed), the settings file ended by a form feed, then the password file.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "fuzz_support.h"
#include "orva/service.h"

namespace {

bool Terminated(const char *sz, size_t cb)
{
    return memchr(sz, '\0', cb) != nullptr;
}

// Names as an administrator types them: printable, no blank at either end,
// no quote or '*' (the field separator of the password file).
std::string UserOf(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c > 0x20 && c < 0x7F && c != '"' && c != '*' && out.size() < 120) {
            out += c;
        } else if (c == ' ' && !out.empty() && out.size() < 120) {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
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
    const std::string user = in.Text();
    const std::string password = in.Text();
    const std::string conf = in.Text('\f');
    const std::string secrets = in.Rest();
    mkdir("/etc/ppp", 0755);
    orvafuzz::WriteWhole("/etc/ppp/pppoe.conf", conf.data(), conf.size());
    orvafuzz::WriteWhole("/etc/ppp/pap-secrets", secrets.data(), secrets.size());

    ORVAPPPOECONF got;
    if (ORVAServicePPPoEGet(&got) == 0 &&
        (!Terminated(got.szIfName, sizeof(got.szIfName)) || !Terminated(got.szUserName, sizeof(got.szUserName)) ||
         !Terminated(got.szPassword, sizeof(got.szPassword)))) {
        abort();
    }
    if ((selector & 1) == 0) {
        return 0;
    }
    ORVAPPPOECONF set{};
    snprintf(set.szIfName, sizeof(set.szIfName), "eth%u", selector >> 4);
    const std::string name = UserOf(user);
    snprintf(set.szUserName, sizeof(set.szUserName), "%s", name.c_str());
    snprintf(set.szPassword, sizeof(set.szPassword), "%s", orvafuzz::CText(password).c_str());
    bool fControl = false;
    for (const char *p = set.szPassword; *p != '\0'; ++p) {
        fControl = fControl || static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F;
    }
    const int set_ret = ORVAServicePPPoESet(&set);
    if (fControl) {
        if (set_ret != -1) {
            abort();  // a line break would add an account
        }
        return 0;
    }
    if (set_ret != 0 || name.empty()) {
        return 0;
    }
    // What was written is read back unchanged.
    if (ORVAServicePPPoEGet(&got) != 0 || strcmp(got.szIfName, set.szIfName) != 0 ||
        strcmp(got.szUserName, set.szUserName) != 0 || strcmp(got.szPassword, set.szPassword) != 0) {
        abort();
    }
    return 0;
}

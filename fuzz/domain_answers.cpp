// Answers of the SMB client tools and the private domain files: the
// authentication user line, nmblookup's group lines, wbinfo's SID and name
// answers, server lists, and the "pdc_ip", "kdc_ip", "workgroup" and
// "domain_info" files. Input: a selector byte, a size byte, then the answer
// or the file's bytes.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/domain.h"
#include "sdk/account/domain/domain_internal.h"

namespace {

// A buffer of cb bytes with a guard after it that must stay untouched.
struct Guarded {
    explicit Guarded(size_t cb) : m_cb(cb), m_buf(cb + 16, '\x5a') {}
    char *Get() { return m_buf.data(); }
    void Check() const
    {
        for (size_t i = m_cb; i < m_buf.size(); i++) {
            if (m_buf[i] != '\x5a') {
                abort();
            }
        }
        if (memchr(m_buf.data(), '\0', m_cb) == nullptr) {
            abort();
        }
    }
    size_t Len() const { return strnlen(m_buf.data(), m_cb); }

private:
    size_t m_cb;
    std::vector<char> m_buf;
};

// Whether word stands in text from its second byte on, followed by a blank,
// a tab or a line feed.
bool EndsWord(const std::string &text, const std::string &word)
{
    for (size_t ib = text.find(word, 1); ib != std::string::npos; ib = text.find(word, ib + 1)) {
        const size_t ibEnd = ib + word.size();
        if (ibEnd < text.size() && strchr(" \t\n", text[ibEnd]) != nullptr && text[ibEnd] != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    orvafuzz::MakePrivateSettingsDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const size_t cbOut = 1 + in.Byte() % 64;
    const std::string rest = in.Rest();
    namespace d = orva::domain;
    switch (sel % 8) {
    case 0: {
        Guarded dom(cbOut), user(cbOut), pass(cbOut);
        const std::string line = d::FirstLine(orvafuzz::CText(rest).c_str(), 1023);
        const int part = d::AuthUserSplit(line, dom.Get(), cbOut, user.Get(), cbOut, pass.Get(), cbOut);
        dom.Check(), user.Check(), pass.Check();
        // Taken whole or not at all; nothing is made up.
        if (part < 0 || part > 3 || (part != 0 && dom.Len() + user.Len() + pass.Len() != 0) ||
            dom.Len() + user.Len() + pass.Len() > line.size()) {
            abort();
        }
        break;
    }
    case 1: {
        Guarded wg(cbOut);
        wg.Get()[0] = '\0';
        if (d::WorkgroupFromAnswer(rest, wg.Get(), cbOut) == 1) {
            wg.Check();
            if (strpbrk(wg.Get(), " \t\n") != nullptr || strcmp(wg.Get(), "INet~Services") == 0) {
                abort();
            }
            // A name not cut by the buffer ends at a blank or line end of
            // the answer, never at a NUL.
            if (wg.Len() + 1 < cbOut && !EndsWord(rest, wg.Get())) {
                abort();
            }
        }
        break;
    }
    case 2: {
        Guarded sid(cbOut);
        sid.Get()[0] = '\0';
        const int ret = d::SidFromAnswer(rest, sid.Get(), cbOut);
        sid.Check();
        if (ret != 1 && ret != -1) {
            abort();
        }
        if (ret == 1 && (sid.Len() == 0 || strchr(sid.Get(), '\n') != nullptr)) {
            abort();
        }
        break;
    }
    case 3: {
        Guarded name(cbOut);
        name.Get()[0] = '\0';
        const int ret = d::NameFromSidAnswer(rest, name.Get(), cbOut);
        name.Check();
        if (ret == 0) {
            // The whole first line up to its last blank (or what fits),
            // never cut short by a NUL.
            std::string line = rest.substr(0, std::min<size_t>(rest.find('\n'), 1023));
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const size_t cch = std::min(line.find_last_of(' '), line.size());
            if (name.Len() != std::min(cch, cbOut - 1)) {
                abort();
            }
        }
        break;
    }
    case 4: {
        for (const std::string &entry : d::ServerEntries(orvafuzz::CText(rest).c_str(), 127)) {
            if (entry.empty() || entry.size() > 127 || entry.find_first_of("*:,") != std::string::npos ||
                strchr(" \t\r\n", entry.back()) != nullptr) {
                abort();
            }
        }
        break;
    }
    case 5: {
        orvafuzz::WriteWhole(ORVA_WIN_PDC_IP, rest.data(), rest.size());
        Guarded ip(16);
        ip.Get()[0] = '\0';
        if (WINIGetPdcIp(ip.Get()) == 1) {
            ip.Check();
            if (ip.Len() == 0 || strpbrk(ip.Get(), ":\r\n") != nullptr) {
                abort();
            }
        }
        break;
    }
    case 6: {
        orvafuzz::WriteWhole(ORVA_WIN_KDC_IP, rest.data(), rest.size());
        Guarded kdc(cbOut);
        ORVAWinIGetKDCIP(kdc.Get(), cbOut);
        kdc.Check();
        orvafuzz::WriteWhole(ORVA_WIN_WORKGROUP_FILE, rest.data(), rest.size());
        Guarded wg(cbOut);
        wg.Get()[0] = '\0';
        WINIReadADSWorkgroup(wg.Get(), cbOut);
        wg.Check();
        break;
    }
    default: {
        orvafuzz::WriteWhole(ORVA_WIN_DOMAIN_INFO, rest.data(), rest.size());
        Guarded dc(cbOut);
        const int ret = WINIDomainInfoGetDC("ads:dc_name", "ads:mtime", dc.Get(), static_cast<int>(cbOut));
        dc.Check();
        if (ret < -1 || ret > 1) {
            abort();
        }
        break;
    }
    }
    return 0;
}

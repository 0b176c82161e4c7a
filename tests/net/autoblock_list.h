// The auto-block list as the login services read it, laid and read back from
// the record table (44 bytes: the time big-endian, the address NUL-padded to
// 40 bytes), never through the code under test.
#ifndef ORVA_TEST_AUTOBLOCK_LIST_H
#define ORVA_TEST_AUTOBLOCK_LIST_H

#include <stdint.h>

#include <string>
#include <vector>

#include "sandbox/harness.h"

namespace abtest {

constexpr const char *kList = "/etc/orvaIPs.deny";

struct Rec {
    uint32_t t;
    std::string ip;  // the 40 bytes up to the first NUL
    bool operator==(const Rec &o) const { return t == o.t && ip == o.ip; }
};

inline std::string Bytes(uint32_t t, const std::string &ip)
{
    std::string out;
    out += static_cast<char>(t >> 24);
    out += static_cast<char>(t >> 16);
    out += static_cast<char>(t >> 8);
    out += static_cast<char>(t);
    std::string field = ip.substr(0, 40);
    field.resize(40, '\0');
    return out + field;
}

inline std::string ListBytes(const std::vector<Rec> &recs)
{
    std::string out;
    for (const Rec &r : recs) {
        out += Bytes(r.t, r.ip);
    }
    return out;
}

inline void Lay(const std::vector<Rec> &recs, const std::string &path = kList)
{
    orvatest::WriteFile(path, ListBytes(recs), 0644);
}

inline std::vector<Rec> Parse(const std::string &bytes)
{
    std::vector<Rec> out;
    for (size_t off = 0; off + 44 <= bytes.size(); off += 44) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + off);
        uint32_t t = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        std::string field = bytes.substr(off + 4, 40);
        out.push_back({t, field.substr(0, field.find('\0'))});
    }
    return out;
}

inline std::vector<Rec> Read(const std::string &path = kList)
{
    return Parse(orvatest::ReadFile(path));
}

}  // namespace abtest

#endif

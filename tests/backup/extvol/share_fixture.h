// The share look-ups the external-disk code calls, on fixtures: the share
// right map "/usr/orva/etc/share_right.map" and smb.conf with the accounts
// its share records are checked against.
#ifndef ORVA_TEST_EXTVOL_SHARE_FIXTURE_H
#define ORVA_TEST_EXTVOL_SHARE_FIXTURE_H

#include <string>
#include <vector>

#include "share/share_test_util.h"

namespace sharefixture {

struct Share {
    std::string name;
    std::string path;
};

inline std::string Section(const Share &share)
{
    return "\tpath=" + share.path + "\n\tguest ok=yes\n\twriteable=no\n";
}

// smb.conf holding the shares (and the accounts); no share database yet.
inline void LayShares(const std::vector<Share> &shares)
{
    std::string conf = "[global]\n\tworkgroup=WORK\n";
    for (const Share &s : shares) {
        conf += "[" + s.name + "]\n" + Section(s);
    }
    sharetest::SetUpShares(conf);
}

struct MapSection {
    std::string key;
    Share share;  // its display name and path
};

// The map with one share section per key.
inline void LayShareMap(const std::vector<MapSection> &sections)
{
    std::string map;
    for (const MapSection &m : sections) {
        map += "[" + m.key + "]\n\tdisplay name=" + m.share.name + "\n" + Section(m.share);
    }
    orvatest::WriteFile("/usr/orva/etc/share_right.map", map, 0644);
}

}  // namespace sharefixture

#endif

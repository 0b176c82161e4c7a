// The bonding driver options written into a bond's ifcfg file, by mode.
#include "net_internal.h"

namespace {

constexpr const char *kOpts[] = {
    nullptr,
    "\"mode=4 use_carrier=0 miimon=100 updelay=100 lacp_rate=fast\"",
    "\"mode=balance-alb use_carrier=0 miimon=100 updelay=100\"",
    "\"mode=active-backup use_carrier=0 miimon=100 updelay=100 primary=eth0\"",
};

}  // namespace

const char *orva::NetBondOpts(int mode)
{
    return mode >= 1 && mode <= 3 ? kOpts[mode] : nullptr;
}

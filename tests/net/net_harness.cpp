#include "net_harness.h"

#include <sched.h>
#include <sys/wait.h>

#include <fstream>

#include "sandbox/harness.h"

namespace nettest {

namespace {

void Ip(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"/usr/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    int ws = orvatest::RunProgram(argv);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "ip " << args[0] << " " << args[1] << " failed";
}

}  // namespace

void PrivateNetwork()
{
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
}

void AddVeth(const std::string &name, int mtu)
{
    Ip({"link", "add", name, "mtu", std::to_string(mtu), "type", "veth", "peer", "name", name + "p", "mtu",
        std::to_string(mtu)});
}

void AddNoEthtool(const std::string &name, int mtu)
{
    Ip({"link", "add", name, "mtu", std::to_string(mtu), "type", "ifb"});
}

void AddBridge(const std::string &name, int mtu)
{
    Ip({"link", "add", name, "mtu", std::to_string(mtu), "type", "bridge"});
}

int LinkMtu(const std::string &name)
{
    std::string out;
    orvatest::RunProgram({"/usr/sbin/ip", "-o", "link", "show", "dev", name}, &out);
    size_t pos = out.find(" mtu ");
    return pos == std::string::npos ? -1 : std::stoi(out.substr(pos + 5));
}

void LoopbackUp()
{
    Ip({"link", "set", "lo", "up"});
}

}  // namespace nettest

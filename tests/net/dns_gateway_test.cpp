// The default gateway read from the kernel's routing table.
#include <errno.h>
#include <string.h>

#include <string>

#include "bond_harness.h"
#include "net_harness.h"
#include "orva/base.h"
#include "orva/net.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// eth0 (up, its peer up) with 192.168.1.2/24.
void LayLink()
{
    nettest::PrivateNetwork();
    nettest::IpBatch({{"link", "add", "eth0", "type", "veth", "peer", "name", "mon.p0"},
                      {"link", "set", "dev", "mon.p0", "up"},
                      {"link", "set", "dev", "eth0", "up"},
                      {"addr", "add", "192.168.1.2/24", "dev", "eth0"}});
}

const char kHeader[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

}  // namespace

TEST(DefaultGateway, TheKernelsDefaultRoute)
{
    LayLink();
    char szGateway[32];
    // Filling with 'x' makes a byte left unwritten visible. The comparison passes the length
    // explicitly because a C string would end at the first zero and hide the other 31 bytes.
    memset(szGateway, 'x', sizeof(szGateway));
    // None yet: the whole buffer is emptied.
    EXPECT_EQ(ORVANetDefaultGatewayGet(szGateway, sizeof(szGateway)), 0);
    EXPECT_EQ(std::string(szGateway, sizeof(szGateway)), std::string(sizeof(szGateway), '\0'));

    nettest::IpRun({"route", "add", "default", "via", "192.168.1.1", "dev", "eth0"});
    EXPECT_EQ(ORVANetDefaultGatewayGet(szGateway, sizeof(szGateway)), 0);
    EXPECT_STREQ(szGateway, "192.168.1.1");
    // Cut to the caller's buffer.
    char szShort[8];
    EXPECT_EQ(ORVANetDefaultGatewayGet(szShort, sizeof(szShort)), 0);
    EXPECT_STREQ(szShort, "192.168");
}

TEST(DefaultGateway, TheFirstOfTwoDefaultRoutes)
{
    LayLink();
    // The kernel lists the lower metric first, whatever the order added.
    nettest::IpRun({"route", "add", "default", "via", "192.168.1.254", "dev", "eth0", "metric", "20"});
    nettest::IpRun({"route", "add", "default", "via", "192.168.1.1", "dev", "eth0", "metric", "10"});
    // Sixteen bytes fit the longest dotted address, 15 characters, with its terminator.
    char szGateway[16];
    EXPECT_EQ(ORVANetDefaultGatewayGet(szGateway, sizeof(szGateway)), 0);
    EXPECT_STREQ(szGateway, "192.168.1.1");
}

TEST(DefaultGateway, TablesOfOtherShapes)
{
    // Addresses stand in the table as hexadecimal with the low byte first, so 0101A8C0 reads as
    // 192.168.1.1. Flags 0003 means up (1) plus gateway (2). The last row has eight fields where
    // the header names eleven, and it is the one shape reported as an error.
    struct Case {
        const char *szName;
        std::string table;
        int ret;
        const char *szGateway;
    } rgCase[] = {
        // Up without the gateway flag, then a host route: no default.
        {"no default route",
         std::string(kHeader) + "eth0\t00000000\t0101A8C0\t0001\t0\t0\t0\t00000000\t0\t0\t0\n" +
             "eth0\t00000000\t0201A8C0\t0003\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n",
         0, ""},
        {"after other routes",
         std::string(kHeader) + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
             "eth1\t00000000\t0A00000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         0, "10.0.0.10"},
        {"header only", kHeader, 0, ""},
        {"empty", "", 0, ""},
        {"a short line", std::string(kHeader) + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\n", -1, ""},
    };
    for (const Case &c : rgCase) {
        SCOPED_TRACE(c.szName);
        bondtest::RouteTableFile(c.table);
        const size_t mark = SyslogMark();
        // The buffer starts as "x", so an expected "" proves the call emptied it, also when it
        // returns -1.
        char szGateway[16] = "x";
        EXPECT_EQ(ORVANetDefaultGatewayGet(szGateway, sizeof(szGateway)), c.ret);
        EXPECT_STREQ(szGateway, c.szGateway);
        // The mark was taken after the table was laid, so the message must come from this row's
        // call.
        if (c.ret != 0) {
            EXPECT_TRUE(SyslogHas(mark, "net_default_gateway_read (<digits>) Unknow kernel routing table format, "
                                        "errno=[<any>/<digits>]"));
        }
    }
    bondtest::RouteTableFileRemove();
}

TEST(DefaultGateway, RefusesAMissingBuffer)
{
    char sz[4];
    // A null pointer with a usable size and a real buffer of size zero are both refused.
    EXPECT_EQ(ORVANetDefaultGatewayGet(nullptr, 16), -1);
    EXPECT_EQ(ORVANetDefaultGatewayGet(sz, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

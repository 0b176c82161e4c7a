// The mail's DDNS lookup is bounded: a tool that stalls, or a helper it left
// holding its output, costs the mail its external address after 5 s, and
// nothing of the tool is left running.
#include <string>

#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "net_harness.h"
#include "orva/mail.h"
#include "sandbox/harness.h"
#include "sandbox/stall_harness.h"

using namespace orvatest;
using namespace nettest;
using namespace mailtest;

namespace {

constexpr const char *kDdnsTool = "/usr/orva/sbin/orvaddnsinfo";

// 0: the body holds the DDNS address; 1: only the interface's; 2: neither.
int HttpUrlBody()
{
    char szSubject[128];
    char szBody[1024];
    if (ORVAMailReadByTagAndConvert("enu", "T", szSubject, sizeof(szSubject), szBody, sizeof(szBody), nullptr,
                                    nullptr) != 0) {
        return 2;
    }
    const std::string body = szBody;
    if (body == "http://10.1.0.5:5000/, http://box7.ddns.test:5000/\n") {
        return 0;
    }
    return body == "http://10.1.0.5:5000/\n" ? 1 : 2;
}

}  // namespace

TEST(MailDdnsLookup, StalledToolIsEndedAfterItsBound)
{
    HostAndClock();
    IpBatch({{"link", "add", "eth0", "type", "veth", "peer", "name", "mon.p0"},
             {"link", "set", "dev", "eth0", "up"},
             {"addr", "add", "10.1.0.5/24", "dev", "eth0"}});
    WriteFile("/etc/orvainfo.conf", "maillang=\"enu\"\nddns_update=\"yes\"\n");
    WriteFile("/etc.defaults/orvainfo.conf", "mailfrom=\"Company\"\n");
    WriteFile(kTemplate, "[T]\nSubject: s\n%HTTP_URL%\n");
    const struct {
        bool fStalls;
        Stall stall;
    } rgCases[] = {
        {false, Stall::kStopsItself},  // answers
        {true, Stall::kStopsItself},
        {true, Stall::kOutlivesTheBound},
        {true, Stall::kLeavesAHelper},
    };
    for (const auto &c : rgCases) {
        SCOPED_TRACE(c.fStalls ? StallName(c.stall) : "answers");
        FakeProgram ddns;
        ddns.out = "box7.ddns.test\n";
        if (c.fStalls) {
            AddStall(ddns, c.stall);
        }
        InstallFakeProgram(kDdnsTool, ddns);
        const size_t mark = SyslogMark();
        const HeldCall held = CallHeldByStall(HttpUrlBody);
        ASSERT_TRUE(held.fReturned) << "after " << held.realSec << " s";
        EXPECT_EQ(FakeProgramCalls(kDdnsTool).size(), 1u);
        if (!c.fStalls) {
            EXPECT_EQ(held.result, 0);
            EXPECT_EQ(held.spentMs, 0u);
            continue;
        }
        // The mail goes on without the external address, the tool's 5 s
        // spent on the stand-in clock (and no more).
        EXPECT_EQ(held.result, 1);
        EXPECT_GE(held.spentMs + static_cast<uint64_t>(held.realSec * 1000) + 1, 5000u);
        EXPECT_LE(held.spentMs, 5000u + 20);
        EXPECT_LT(held.realSec, 20);
        EXPECT_TRUE(SyslogHas(mark,
                              "mail_i_ddns_hostname_get:<digits> orvaddnsinfo --get-hostname did not end "
                              "within 5 s"));
        EXPECT_TRUE(SyslogHas(mark, "mail_i_external_url_append:<digits> Failed to get DDNS hostname."));
        ASSERT_GT(held.pgid, 0);
        EXPECT_EQ(GroupLeft(held.pgid), std::vector<pid_t>{});
        EndStall();
    }
}

// The SMS request is bounded: a wget that stalls is ended with what it
// started after 30 s, the request is logged as failed and the other phone
// is still tried.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "orva/base.h"
#include "orva/sms.h"
#include "sandbox/harness.h"
#include "sandbox/stall_harness.h"

using namespace orvatest;
using namespace mailtest;

namespace {

constexpr const char *kWget = "/usr/orva/bin/wget";

void TwoPhones()
{
    HostAndClock();
    WriteFile("/etc/orvainfo.conf", "maillang=\"enu\"\n");
    WriteFile("/etc.defaults/orvainfo.conf", "mailfrom=\"Company\"\n");
    WriteFile(kTemplate, "[DiskFull]\nSubject: Disk full on %HOSTNAME%\n\nVolume 1\n");
    char szStored[256];
    ASSERT_NE(nullptr, OLIBCryptSzEncrypt("pw", szStored, sizeof(szStored)));
    // The password is stored encrypted, while the requests below carry it as plain "pw". Interval
    // 0 keeps the rate limit from swallowing the sends of later cases.
    WriteFile(ORVA_SMS_CONF, std::string("[orvasms]\n"
                                         "sms_enable=\"yes\"\n"
                                         "server=\"clickfast\"\n"
                                         "user=\"u1\"\n"
                                         "passwd=\"") +
                                 szStored +
                                 "\"\n"
                                 "phone1code=\"1\"\n"
                                 "phone1num=\"5550\"\n"
                                 "phone2code=\"44\"\n"
                                 "phone2num=\"7700\"\n"
                                 "interval=\"0\"\n"
                                 "[clickfast]\n"
                                 "port=\"443\"\n"
                                 "url=\"https://sms.example\"\n"
                                 "template=\"http://127.0.0.1/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@\"\n"
                                 "sepchar=\"+\"\n"
                                 "needssl=\"yes\"\n");
}

}  // namespace

TEST(SmsRequest, StalledWgetIsEndedAfterItsBoundAndTheOtherPhoneTried)
{
    TwoPhones();
    const struct {
        bool fStalls;
        Stall stall;
        bool fHolds;  // the caller waits for it
    } rgCases[] = {
        {false, Stall::kStopsItself, false},  // answers
        {true, Stall::kStopsItself, true},
        {true, Stall::kOutlivesTheBound, true},
        // Its output goes nowhere the caller reads: it ended, and so did the request.
        {true, Stall::kLeavesAHelper, false},
    };
    for (const auto &c : rgCases) {
        SCOPED_TRACE(c.fStalls ? StallName(c.stall) : "answers");
        FakeProgram wget;
        if (c.fStalls) {
            // Applies to the first run only, so the request for the second phone is answered
            // normally in each case.
            AddStall(wget, c.stall, 1);  // the first phone's request
        }
        // A fresh install per case empties the call record, which the count of two below depends
        // on.
        InstallFakeProgram(kWget, wget);
        const size_t mark = SyslogMark();
        const HeldCall held = CallHeldByStall(
            [] {
                ORVASmsSendMessage("DiskFull", nullptr, nullptr, 1, 0);
                return 0;
            },
            c.fHolds);
        ASSERT_TRUE(held.fReturned) << "after " << held.realSec << " s";
        // Both phones asked, each run bounded by wget's own limits too.
        const std::vector<FakeCall> calls = FakeProgramCalls(kWget);
        ASSERT_EQ(calls.size(), 2u);
        for (const FakeCall &call : calls) {
            // The address holds the password, so wget reads it from standard input ("-i -") and
            // the arguments do not show it.
            EXPECT_EQ(call.argv, (std::vector<std::string>{"wget", "-O", "-", "-i", "-", "-T", "10", "-t", "2"}));
        }
        // The phone is code plus number, 1 and 5550 giving 15550, then 44 and 7700 giving 447700.
        // Blanks in the subject become the configured "+".
        EXPECT_EQ(calls[0].stdinData, "http://127.0.0.1/send?u=u1&p=pw&t=Disk+full+on+box7&n=15550\n");
        EXPECT_EQ(calls[1].stdinData, "http://127.0.0.1/send?u=u1&p=pw&t=Disk+full+on+box7&n=447700\n");
        EXPECT_EQ(SyslogHas(mark, "sms_send_message:<digits> Failed to send SMS to 1st phone[0x2E00]"), c.fHolds);
        EXPECT_FALSE(SyslogHas(mark, "sms_send_message:<digits> Failed to send SMS to 2nd phone<any>"));
        if (!c.fHolds) {
            EXPECT_EQ(held.spentMs, 0u);
            EXPECT_LT(held.realSec, 20);
            EndStall();
            continue;
        }
        // 30 s spent on the stand-in clock, and no more.
        EXPECT_GE(held.spentMs + static_cast<uint64_t>(held.realSec * 1000) + 1, 30000u);
        // The lower bound above adds real time to clock time and allows 1 ms for the fraction lost
        // in the cast. Here 20 ms of overshoot is accepted.
        EXPECT_LE(held.spentMs, 30000u + 20);
        EXPECT_LT(held.realSec, 20);
        ASSERT_GT(held.pgid, 0);
        // An empty list means that the stalled wget and whatever it started in its process group
        // are gone.
        EXPECT_EQ(GroupLeft(held.pgid), std::vector<pid_t>{});
        EndStall();
    }
}

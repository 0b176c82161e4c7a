// Push notifications against HTTPS listeners in the test's private network,
// with Debian's curl.
#include <stdlib.h>
#include <time.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "net_harness.h"
#include "orva/base.h"
#include "orva/conf.h"
#include "orva/error.h"
#include "orva/notify.h"
#include "push_harness.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/clock_harness.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace pushtest;

namespace {

// SetUp writes this serial into the kernel file and Token() derives the expected token from it, so
// the two stay in step only while both use this constant. The registration test also expects it
// unchanged in the vkr_sn field.
constexpr const char *kSerial = "Q123456789";

// Asks the library for the token of kSerial instead of spelling out a value, so the checks compare
// what was sent with what the generator gives for the same serial. The buffer holds 32 characters
// and the terminating NUL.
std::string Token()
{
    char szToken[33];
    EXPECT_EQ(0, ORVAVkrtokenGenerateToken(kSerial, szToken, sizeof(szToken)));
    return szToken;
}

std::string Conf(const std::string &key)
{
    char szValue[256] = "";
    // A result of 0 or less becomes "<missing>", so a failed lookup cannot pass for a key stored
    // with an empty value. IntervalFromTheAnswer depends on the difference: after the answer "ok"
    // it expects "", not "<missing>".
    if (OLIBCFileGetKeyValue("/etc/orvainfo.conf", key.c_str(), szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0) {
        return "<missing>";
    }
    return szValue;
}

// The members of a JSON object by python3's json module; those of a nested
// object as "outer.inner".
std::map<std::string, std::string> JsonMembers(const std::string &text)
{
    WriteFile("/tmp/.json", text);
    std::string out;
    // The script ends each name and each value with a NUL, because values may hold line breaks, as
    // the hostile host name below does. The escape is doubled so that Python reads it, not C++: a
    // real NUL would cut the -c argument short. A value that is neither an object nor a string
    // makes the concatenation raise, which shows as a nonzero exit status.
    EXPECT_EQ(0, RunProgram({"/usr/bin/python3", "-c",
                             "import json,sys\n"
                             "o=json.load(open('/tmp/.json'))\n"
                             "for k,v in o.items():\n"
                             " if isinstance(v,dict):\n"
                             "  for a,b in v.items(): sys.stdout.write(k+'.'+a+'\\0'+b+'\\0')\n"
                             " else: sys.stdout.write(k+'\\0'+v+'\\0')\n"},
                            &out));
    unlink("/tmp/.json");
    std::map<std::string, std::string> members;
    // Each round takes one pair. With "k\0v\0", pos is 0, a is 1 and b is 3: the name is the one
    // character before a, the value the b - a - 1 = 1 character after it, and pos becomes 4, the
    // size, which ends the loop. Empty output gives an empty map.
    for (size_t pos = 0; pos < out.size();) {
        size_t a = out.find('\0', pos), b = out.find('\0', a + 1);
        members[out.substr(pos, a - pos)] = out.substr(a + 1, b - a - 1);
        pos = b + 1;
    }
    return members;
}

// Keeps the order in which the requests are listed, so comparing the result with a literal vector
// checks their sequence and their number together.
std::vector<std::string> Targets(const std::vector<Request> &requests)
{
    std::vector<std::string> targets;
    for (const Request &r : requests) {
        targets.push_back(r.target);
    }
    return targets;
}

// Gives each test two HTTPS servers of its own and a settings file for a device that has not
// registered yet. A test shapes the servers' answers with Default(), calls Send() or the library
// directly, then reads back what the servers received, the settings and the syslog. The second
// server is the fallback for the first. Tests that are not about registration call Registered()
// first, or a /register.php request would precede the event.
class Push : public ::testing::Test {
protected:
    void SetUp() override
    {
        nettest::PrivateNetwork();
        MakePki();
        // curl takes proxies from the environment. One inherited from the machine that runs the
        // tests would route the requests away from the listeners, and a no_proxy list would make
        // the outcome depend on host names.
        for (const char *szVar : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"}) {
            unsetenv(szVar);
        }
        // The custom serial is left as a bare line break while the ordinary one holds kSerial, and
        // the requests are expected to carry the ordinary one.
        KernelFile("orva_custom_serial", "\n");
        KernelFile("orva_serial", std::string(kSerial) + "\n");
        pServer1 = std::make_unique<PushServer>();
        pServer2 = std::make_unique<PushServer>();
        // The ports are known only once both servers exist, so the configured URLs come after
        // them.
        ServersAt(Url("push1.test", pServer1->Port()), Url("push2.test", pServer2->Port()));
        // There is no pushservice_vkr_info_updated here, which is what makes the first event
        // register the device. The language "fre" comes back as the lan member of the event
        // content.
        WriteFile("/etc/orvainfo.conf", "unique=\"VK-470\"\nmaillang=\"fre\"\n");
    }
    void Registered(const std::string &extra = "")
    {
        // Replaces the whole file instead of appending, so settings stored by an earlier send are
        // gone. The throttle test relies on that to start each of its cases from a known interval
        // and time. The extra text must bring its own line breaks.
        WriteFile("/etc/orvainfo.conf", "unique=\"VK-470\"\nmaillang=\"fre\"\npushservice_vkr_info_updated=\"yes\"\n" +
                                            extra);
    }
    // Fixes the category to "system" and the event to "DiskFull", the values the body checks and
    // the custom template's section use. A test without template variables passes the address of a
    // null table. With fWait left at 1 the post belongs to the call itself; 0 hands it to a
    // background process.
    void Send(const char *szTargets, OLIBSZHASH **ppshHash, const char *szCustom = nullptr,
              OLIBSZHASH **ppshExtra = nullptr, int fWait = 1)
    {
        ORVAPushserviceSendNotificationForToken("system", "DiskFull", szCustom, szTargets, ppshHash, ppshExtra, fWait);
    }
    // Built in SetUp and not with the fixture, because the private network has to be there before
    // the listeners are.
    std::unique_ptr<PushServer> pServer1, pServer2;
};

TEST_F(Push, FirstEventRegistersTheDeviceFirst)
{
    OLIBSZHASH *pshHash = nullptr;
    Send("mobile", &pshHash);
    std::vector<Request> requests = pServer1->Requests(2);
    // An ASSERT, since requests[0] is read next and must exist. The order matters too: the device
    // has to be known before its first event arrives.
    ASSERT_EQ((std::vector<std::string>{"/register.php", "/event.php"}), Targets(requests));
    EXPECT_EQ("vkr_info", requests[0].Field("action"));
    EXPECT_EQ("VK-470", requests[0].Field("model"));
    EXPECT_EQ("2231", requests[0].Field("vkr_version"));
    EXPECT_EQ(Token(), requests[0].Field("vkr_token"));
    EXPECT_EQ(kSerial, requests[0].Field("vkr_sn"));
    EXPECT_EQ("yes", Conf("pushservice_vkr_info_updated"));
    // The fallback server must stay unused as long as the first one answers properly.
    EXPECT_EQ(0u, pServer2->Requests(0, 0).size());
}

TEST_F(Push, RefusedRegistrationPostsNoEvent)
{
    Answer refused;
    // The refusal is in the body, not in the HTTP exchange, so it does not count as a failed
    // server and is not passed on to the second one.
    refused.body = "{\"success\":false}\n";
    pServer1->Default(refused);
    size_t m = SyslogMark();
    OLIBSZHASH *pshHash = nullptr;
    Send("mobile", &pshHash);
    // Asks for two requests although one is expected, so that an event posted in spite of the
    // refusal would show up in the list.
    EXPECT_EQ((std::vector<std::string>{"/register.php"}), Targets(pServer1->Requests(2, 300)));
    // The outcome is stored as an explicit "no", which Conf() tells apart from a key that was not
    // written.
    EXPECT_EQ("no", Conf("pushservice_vkr_info_updated"));
    EXPECT_TRUE(SyslogHas(m, "pushservice_update_vkr_info:<digits> Failed to update vkr info to QVN server, "
                             "response: {\"success\":false}"));
}

TEST_F(Push, MessengerRegistration)
{
    // "mobile" alone: no messenger page.
    Registered("pushservice_msn_account=\"bob@im.test\"\n");
    OLIBSZHASH *pshHash = nullptr;
    Send("mobile", &pshHash);
    EXPECT_EQ((std::vector<std::string>{"/event.php"}), Targets(pServer1->Requests(1)));

    Send("mobile,msn", &pshHash);
    std::vector<Request> requests = pServer1->Requests(3);
    // The server's list keeps growing over the test: the leading /event.php belongs to the send
    // for "mobile" alone. The account is registered between the two events, so /im.php has to come
    // before the second one.
    ASSERT_EQ((std::vector<std::string>{"/event.php", "/im.php", "/event.php"}), Targets(requests));
    const std::pair<const char *, std::string> expected[] = {{"action", "update_msn_account"},
                                                             {"bot_name", "true"},
                                                             {"event_category", "system"},
                                                             {"account", "bob@im.test"},
                                                             {"vkr_token", Token()}};
    for (const auto &e : expected) {
        EXPECT_EQ(e.second, requests[1].Field(e.first)) << e.first;
    }
    // The loop above would overlook a surplus field; the count makes the five expected ones the
    // complete form.
    EXPECT_EQ(5u, requests[1].Fields().size());
    EXPECT_EQ("yes", Conf("pushservice_msn_account_updated"));
}

TEST_F(Push, EmptyMessengerAccountEndsTheSend)
{
    // The device counts as registered here, so an empty list cannot be put down to a registration
    // that failed. The empty account alone has to keep back both /im.php and /event.php.
    Registered("pushservice_msn_account=\"\"\n");
    OLIBSZHASH *pshHash = nullptr;
    Send(",msn", &pshHash);
    EXPECT_EQ(0u, pServer1->Requests(1, 500).size());
}

// The first server failing in each way: the request goes to the second,
// with one line in the log.
class PushFailover : public Push {
protected:
    // The URL is kept apart from the answer because some failures lie in the address, such as a
    // closed port, and others in what the listener at the right address does.
    struct Case {
        const char *name;
        std::string url1;
        Answer answer;
    };
    // The seconds the call took.
    long Failover(const Case &c)
    {
        pServer1->Default(c.answer);
        ServersAt(c.url1, Url("push2.test", pServer2->Port()));
        size_t m = SyslogMark();
        // One test runs several cases against the same second server, so the count is taken
        // relative to its state now. In the third case of the table below, before is 2 and the
        // server has to reach 3.
        size_t before = pServer2->Requests(0, 0).size();
        char szResponse[256];
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, ORVASendQvnRequest("event.php", nullptr, szResponse, sizeof(szResponse))) << c.name;
        // The steady clock is unaffected by changes of the wall clock. The cast drops fractions,
        // so 9.9 seconds count as 9.
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        EXPECT_STREQ("{\"success\":true}", szResponse) << c.name;
        EXPECT_EQ(before + 1, pServer2->Requests(before + 1).size()) << c.name;
        // Compares the complete list of new log lines, so a second message or a differently worded
        // one fails as well. SyslogHas would accept extra lines.
        EXPECT_EQ((std::vector<std::string>{"Send QVN request to " + c.url1 + " failed, try " +
                                            Url("push2.test", pServer2->Port())}),
                  SyslogTextsSince(m))
            << c.name;
        return secs.count();
    }
};

TEST_F(PushFailover, FirstServerAnswersBadly)
{
    // The last row pairs status 500 with a body that claims success, so a sender that looks at the
    // body alone would take it for a good answer. The two certificate rows reach a live listener
    // and must fail on its identity: one on the issuer, one on the host name.
    const Case cases[] = {
        {"refused", Url("push1.test", nettest::ClosedPort()), {}},
        {"unknown CA", Url("push1.test", pServer1->Port()), {Answer::kUnknownCa, 200, ""}},
        {"other name", Url("push1.test", pServer1->Port()), {Answer::kOtherName, 200, ""}},
        {"status 500", Url("push1.test", pServer1->Port()), {Answer::kReply, 500, "{\"success\":true}\n"}},
    };
    for (const Case &c : cases) {
        Failover(c);
    }
}

// curl's own 10 s to connect, spent for real: curl runs without the
// stand-in kernel. A case of its own, so that no case waits past it.
TEST_F(PushFailover, FirstServerNeverConnects)
{
    nettest::LoopbackPeer silent(nettest::LoopbackPeer::kNeverComplete);
    const long secs = Failover({"never connects", Url("push1.test", silent.Port()), {}});
    // curl is told to give up connecting after 10 seconds. The lower bound is 9 because Failover()
    // cuts fractions off; the upper bound leaves time for the second server, yet stays well below
    // curl's total limit of 60 seconds.
    EXPECT_GE(secs, 9);
    EXPECT_LE(secs, 20);
}

TEST_F(Push, BothServersFailing)
{
    Answer bad;
    bad.status = 500;
    // Both servers fail alike, so the fallback has nowhere to go. The log line then names the
    // second URL without a "try" part, and the call returns -1.
    pServer1->Default(bad);
    pServer2->Default(bad);
    size_t m = SyslogMark();
    char szResponse[256];
    EXPECT_EQ(-1, ORVASendQvnRequest("event.php", nullptr, szResponse, sizeof(szResponse)));
    EXPECT_TRUE(SyslogHas(m, "Send QVN request to " + Url("push2.test", pServer2->Port()) + " failed"));

    Answer closed;
    // Now the connection is closed without a usable answer, a failure of the transfer and not of
    // the status, and the error code is checked for this kind.
    closed.kind = Answer::kClose;
    pServer1->Default(closed);
    pServer2->Default(closed);
    EXPECT_EQ(-1, ORVASendQvnRequest("event.php", nullptr, szResponse, sizeof(szResponse)));
    EXPECT_EQ(0x0A00u, OLIBCErrGet());
}

// A body line that a NUL cuts short (at its start or inside) is a malformed
// answer: the first server failed, the second one's answer counts.
TEST_F(Push, BodyLineCutAtANulIsAFailedAnswer)
{
    const std::string url1 = Url("push1.test", pServer1->Port());
    const std::string url2 = Url("push2.test", pServer2->Port());
    // The length has to be given, or the string would end at the first NUL. Both bodies count 18
    // bytes: 16 for the JSON text, one for the NUL and one for the line break.
    for (const std::string &body :
         {std::string("\0{\"success\":true}\n", 18), std::string("{\"succ\0ess\":true}\n", 18)}) {
        Answer cut;
        cut.body = body;
        pServer1->Default(cut);
        size_t m = SyslogMark();
        // Filled beforehand so that a buffer left untouched is noticed; it must end up with the
        // second server's answer and no remains of the cut line.
        char szResponse[256] = "stale";
        EXPECT_EQ(0, ORVASendQvnRequest("event.php", nullptr, szResponse, sizeof(szResponse)));
        EXPECT_STREQ("{\"success\":true}", szResponse);
        EXPECT_TRUE(SyslogHas(m, "fgets failed."));
        EXPECT_TRUE(SyslogHas(m, "Send QVN request to " + url1 + " failed, try " + url2));
    }
}

// The page and the servers make curl's URL: a line break in either sends
// nothing to any server.
TEST_F(Push, LineBreaksInTheUrlSendNothing)
{
    char szResponse[256];
    // Clears the error code first, so the 0x0D00 checked below must come from this call.
    OLIBCErrSet(0);
    EXPECT_EQ(-1, ORVASendQvnRequest("event.php\r\nX-Injected: 1", nullptr, szResponse, sizeof(szResponse)));
    EXPECT_EQ(0x0D00u, OLIBCErrGet());
    const std::string good1 = Url("push1.test", pServer1->Port());
    const std::string good2 = Url("push2.test", pServer2->Port());
    // A lone carriage return, without a line feed, has to be enough for the URL to be refused.
    const std::string bad = Url("push1.test", pServer1->Port()) + "x\rHost: evil.test";
    // The bad URL is tried in both places. In the second pair the first server is a good one and
    // still receives nothing, so both URLs have to be checked before the first request goes out.
    for (const auto &servers : {std::make_pair(bad, good2), std::make_pair(good1, bad)}) {
        ServersAt(servers.first, servers.second);
        size_t m = SyslogMark();
        EXPECT_EQ(-1, ORVASendQvnRequest("event.php", nullptr, szResponse, sizeof(szResponse)));
        EXPECT_TRUE(SyslogHas(m, "Cant get pushservice_server_<any> in /etc.defaults/orvainfo.conf"));
    }
    // These two counts cover all three calls above, the one with the bad page and the two with a
    // bad server.
    EXPECT_EQ(0u, pServer1->Requests(1, 300).size());
    EXPECT_EQ(0u, pServer2->Requests(1, 300).size());
}

TEST_F(Push, EventBodyIsAStandardForm)
{
    Registered();
    // POSIX turns the sign around: "XST-2" lies two hours east of UTC, hence the +0200 expected in
    // local_time. tzset() makes this process take up the new zone.
    setenv("TZ", "XST-2", 1);
    tzset();
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(512);
    // Collects characters that mean something in JSON or in a form: quote, backslash, line break,
    // ampersand, equals sign, plus and a ready-made %2B. If either layer failed to escape, the
    // value read back would differ; an unescaped %2B, for one, would come back as a plus.
    const std::string hostile = "n\"a&s=1%2B+x\nb\\";
    ASSERT_GE(OLIBCSzHashSetValue(&pshHash, "%HOSTNAME%", hostile.c_str()), 0);
    ASSERT_GE(OLIBCSzHashSetValue(&pshHash, "%IP_ADDR%", "10.0.0.5\"&key=x"), 0);
    OLIBSZHASH *pshExtra = OLIBCSzHashAlloc(512);
    ASSERT_GE(OLIBCSzHashSetValue(&pshExtra, "%VOLUME%", "v&1"), 0);
    Send("mobile", &pshHash, nullptr, &pshExtra);
    std::vector<Request> requests = pServer1->Requests(1);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_NE(std::string::npos, requests[0].head.find("Content-Type: application/x-www-form-urlencoded"));
    auto fields = requests[0].Fields();
    // The table's enumeration order of the same keys.
    OLIBSZHASH *pshOrder = OLIBCSzHashAlloc(512);
    for (const char *sz : {"local_time", "target_filter", "event_category", "vkr_token", "vkr_version",
                           "event_content"}) {
        OLIBCSzHashSetValue(&pshOrder, sz, "x");
    }
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    ASSERT_EQ(6, OLIBCSzHashEnumKey(pshOrder, &pslKeys));
    ASSERT_EQ(6u, fields.size());
    // The fields have to follow the order in which the hash table lists its keys, so a table with
    // the same six keys supplies the expected sequence and no order is written down here.
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(OLIBCSzListGet(pslKeys, i), fields[static_cast<size_t>(i)].first);
    }
    OLIBCSzListFree(pslKeys);
    OLIBCSzHashFree(pshOrder);
    EXPECT_TRUE(TextMatches("<digits>-<digits>-<digits> <digits>:<digits>:<digits> +0200",
                            requests[0].Field("local_time")))
        << requests[0].Field("local_time");
    // Looks at the raw body, since a form decoder turns a bare plus into a space. The sign of the
    // zone survives only as %2B.
    EXPECT_NE(std::string::npos, requests[0].body.find("%2B0200"));
    EXPECT_EQ("mobile", requests[0].Field("target_filter"));
    EXPECT_EQ("system", requests[0].Field("event_category"));
    EXPECT_EQ(Token(), requests[0].Field("vkr_token"));
    EXPECT_EQ("2231", requests[0].Field("vkr_version"));
    // The variables lose their percent signs, so %HOSTNAME% becomes HOSTNAME, and the extra table
    // ends up in a nested object, which JsonMembers() reports as extra_data.VOLUME. Comparing
    // whole maps also rules out further members.
    EXPECT_EQ((std::map<std::string, std::string>{{"key", "DiskFull"},
                                                  {"lan", "fre"},
                                                  {"HOSTNAME", hostile},
                                                  {"IP_ADDR", "10.0.0.5\"&key=x"},
                                                  {"extra_data.VOLUME", "v&1"}}),
              JsonMembers(requests[0].Field("event_content")));
    OLIBCSzHashFree(pshHash);
    OLIBCSzHashFree(pshExtra);
}

TEST_F(Push, CustomTemplateSendsItsSubject)
{
    Registered();
    WriteFile("/tmp/custom_mails", "[DiskFull]\nSubject: Disk \"1\" full\nbody\n");
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(512);
    OLIBCSzHashSetValue(&pshHash, "%HOSTNAME%", "box7");
    Send("mobile", &pshHash, "/tmp/custom_mails");
    std::vector<Request> requests = pServer1->Requests(1);
    ASSERT_EQ(1u, requests.size());
    // With a custom template the subject line takes the place of key and lan; the text below it is
    // not sent. The quotes in the subject check that it is escaped for JSON.
    EXPECT_EQ((std::map<std::string, std::string>{{"raw_data", "Disk \"1\" full"}, {"HOSTNAME", "box7"}}),
              JsonMembers(requests[0].Field("event_content")));
    OLIBCSzHashFree(pshHash);
}

TEST_F(Push, IntervalFromTheAnswer)
{
    Registered();
    const struct {
        const char *body;
        const char *stored;
        bool fParseLine;
    } cases[] = {
        {"{\"i\":120}\n", "120", false},
        {"{\"i\":3600}\n", "3600", false},
        {"ok\n", "", true},
    };
    for (const auto &c : cases) {
        Answer a;
        a.body = c.body;
        pServer1->Default(a);
        // Rewritten for each case, or the interval stored by the one before would still be there
        // and hide a case that stores nothing.
        WriteFile("/etc/orvainfo.conf", "maillang=\"enu\"\npushservice_vkr_info_updated=\"yes\"\n");
        size_t m = SyslogMark();
        OLIBSZHASH *pshHash = nullptr;
        time_t before = time(nullptr);
        Send("mobile", &pshHash);
        EXPECT_EQ(c.stored, Conf("pushservice_sending_interval")) << c.body;
        // The stored time has whole seconds, as has before, so equality is allowed. If the key
        // were absent, atol() would make 0 of "<missing>" and the check would fail.
        EXPECT_GE(atol(Conf("pushservice_last_sending_time").c_str()), before);
        EXPECT_EQ(c.fParseLine, SyslogHas(m, "GetSendingInterval(pushservice_get_sending_interval:<digits>): HTTP status "
                                             "parse error: ok"))
            << c.body;
    }
}

TEST_F(Push, ThrottleWaitsForTheInterval)
{
    // The wall clock stands still and the sleeps are counted, not spent, so
    // the seconds since the last post are the case's, whatever the machine's
    // speed; the clock standing, a wait within the interval lasts all of it.
    const time_t now = time(nullptr);
    SetWallClock(now);
    // With an interval of 2 seconds, a post 1 second ago still has to wait. It does so in steps of
    // 1000 ms, two of them because the clock never moves on. A post exactly 2 seconds ago is old
    // enough and causes no sleep.
    const struct {
        time_t last;
        std::vector<uint64_t> sleeps;
    } cases[] = {
        {now - 1, {1000, 1000}},
        {now - 2, {}},
    };
    size_t n = 0;
    for (const auto &c : cases) {
        Registered("pushservice_sending_interval=\"2\"\npushservice_last_sending_time=\"" + std::to_string(c.last) +
                   "\"\n");
        OLIBSZHASH *pshHash = nullptr;
        SleepSwitch(true);
        Send("mobile", &pshHash);
        std::vector<uint64_t> sleeps;
        for (const SkippedSleep &sleep : SkippedSleeps()) {
            // The list names the process of each sleep. Those of other processes say nothing about
            // the throttle and are left out.
            if (sleep.pid == getpid()) {
                sleeps.push_back(sleep.ms);
            }
        }
        SleepSwitch(false);
        EXPECT_EQ(c.sleeps, sleeps) << now - c.last << " s ago";
        n++;
        // Requests add up over the cases, so the first must bring the count to 1 and the second to
        // 2.
        EXPECT_EQ(n, pServer1->Requests(n).size());
    }
}

TEST_F(Push, LastTimeInTheFutureWaitsOneIntervalAtMost)
{
    // The clock was set back by an hour.
    Registered("pushservice_sending_interval=\"1\"\npushservice_last_sending_time=\"" +
               std::to_string(time(nullptr) + 3600) + "\"\n");
    OLIBSZHASH *pshHash = nullptr;
    auto start = std::chrono::steady_clock::now();
    Send("mobile", &pshHash);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(1u, pServer1->Requests(1).size());
    // Counting from the stored time, the wait would be 3600 + 1 seconds. The limit allows the
    // single interval of 1 second plus the real time curl needs.
    EXPECT_LE(ms.count(), 4000);
}

TEST_F(Push, WithoutWaitingReturnsAtOnce)
{
    Registered();
    OLIBSZHASH *pshHash = nullptr;
    // The background process is held at its start until the call is back:
    // the caller has slept for nothing and nothing is posted yet, whatever
    // the machine's speed; the event goes once it is let go.
    SleepHold(true);
    Send("mobile", &pshHash, nullptr, nullptr, 0);
    // Both snapshots have to be taken while the background process is still held; after the
    // release its own sleeps and its post could get into them.
    const std::vector<SkippedSleep> sleeps = SkippedSleeps();
    const size_t posted = pServer1->Requests(0, 0).size();
    SleepHold(false);
    for (const SkippedSleep &sleep : sleeps) {
        EXPECT_NE(getpid(), sleep.pid) << "the caller slept " << sleep.ms << " ms";
    }
    EXPECT_EQ(0u, posted);
    EXPECT_EQ((std::vector<std::string>{"/event.php"}), Targets(pServer1->Requests(1, 8000)));
}

TEST_F(Push, TokenOnlyInTheBody)
{
    size_t m = SyslogMark();
    OLIBSZHASH *pshHash = nullptr;
    Send("mobile", &pshHash);
    // The registration and the event both carry the token, so the searches that follow cover both
    // kinds of request.
    ASSERT_EQ(2u, pServer1->Requests(2).size());
    const std::string token = Token();
    for (const std::string &text : SyslogTextsSince(m)) {
        EXPECT_EQ(std::string::npos, text.find(token)) << text;
    }
    // No file the case's root wrote holds it.
    for (const std::string &path : FilesTheCaseWrote()) {
        EXPECT_EQ(std::string::npos, ReadFile(path).find(token)) << path;
    }

    // The argument vector, seen by a stand-in in curl's place.
    InstallFakeProgram(ORVA_PUSH_CURL);
    // The device is registered by now, so the first recorded call is the event post. Later calls
    // are not looked at, which leaves a further try at the second server open.
    Send("mobile", &pshHash);
    std::vector<FakeCall> calls = FakeProgramCalls(ORVA_PUSH_CURL);
    ASSERT_FALSE(calls.empty());
    // Other processes can read an argument vector, so the form goes in through standard input,
    // which is what "@-" stands for. -q has to come first for curl to skip its configuration file,
    // and "=https" rules out other protocols. Comparing the whole vector catches any added
    // argument.
    EXPECT_EQ((std::vector<std::string>{"curl", "-q", "-s", "-i", "--proto", "=https", "--connect-timeout", "10",
                                        "--max-time", "60", "-H", "Content-Type: application/x-www-form-urlencoded",
                                        "--data-binary", "@-", Url("push1.test", pServer1->Port()) + "event.php"}),
              calls[0].argv);
    EXPECT_NE(std::string::npos, calls[0].stdinData.find("vkr_token=" + token));
}

}  // namespace

// Another writer's setting landing while a registration or an event post
// has its new settings file written, not yet in place, waits for it and
// stands; one after another the same.
TEST_F(Push, SettingsWriteDuringItsRewriteStands)
{
    // A registration's answer says success, an event post's the interval.
    Answer interval;
    interval.body = "{\"i\":120}\n";
    char szResponse[256];
    const struct {
        const char *szWhat;
        bool fRegistered;
        // Picks which write of the settings file the other writer cuts into, since one call
        // rewrites it more than once.
        int nthRewrite;
        std::vector<std::pair<std::string, std::string>> keys;
    } cases[] = {
        {"registration, its first write", false, 1, {{"pushservice_vkr_info_updated", "yes"}}},
        {"registration, its last write", false, 2, {{"pushservice_vkr_info_updated", "yes"}}},
        {"messenger registration", true, 2, {{"pushservice_msn_account_updated", "yes"}}},
        {"event post, its first write", true, 1, {{"pushservice_sending_interval", "120"}}},
        {"event post, its last write", true, 2, {{"pushservice_sending_interval", "120"}}},
    };
    for (const auto &c : cases) {
        for (bool fAtOnce : {true, false}) {
            SCOPED_TRACE(std::string(c.szWhat) + (fAtOnce ? ", at once" : ", one after another"));
            // True when the name starts with "event". The name therefore decides which call is
            // made, and a row that is renamed may end up testing something else.
            const bool fEvent = std::string(c.szWhat).rfind("event", 0) == 0;
            pServer1->Default(fEvent ? interval : Answer());
            auto call = [&] {
                if (fEvent) {
                    OLIBSZHASH *pshHash = nullptr;
                    Send("mobile", &pshHash);
                    return 0;
                }
                return c.fRegistered ? ORVAPushserviceUpdateMsnAccount("bob@im.test", "system", szResponse,
                                                                       sizeof(szResponse))
                                     : ORVAPushserviceUpdateVkrInfo(szResponse, sizeof(szResponse));
            };
            if (c.fRegistered) {
                Registered();
            } else {
                WriteFile("/etc/orvainfo.conf", "unique=\"VK-470\"\nmaillang=\"fre\"\n");
            }
            const time_t before = time(nullptr);
            // A value no result is compared with, so a writer whose result was never collected
            // fails the check below.
            int written = -99;
            if (fAtOnce) {
                Gated writer([] { return OLIBCINFOSetKeyValue("key", "value"); });
                // The writer is let go after the nth fsync of the new file, when its contents are
                // written but not yet in place. If it did not wait for the lock, one side would
                // put back a copy read before the other's change and a key would be lost.
                ReleaseAfterCall("fsync", "/etc/orvainfo.conf.orva-rewrite-*", c.nthRewrite, writer);
                EXPECT_EQ(call(), 0);
                // Without this a wrong count or pattern would go unnoticed: the writer would not
                // have run inside the rewrite, and the case would prove nothing.
                EXPECT_TRUE(AfterCallActed());
                written = writer.Result();
            } else {
                EXPECT_EQ(call(), 0);
                written = OLIBCINFOSetKeyValue("key", "value");
            }
            EXPECT_EQ(written, 0);
            EXPECT_EQ("value", Conf("key"));
            // The file is rewritten as a whole, so a key neither side touches has to be carried
            // over too.
            EXPECT_EQ("VK-470", Conf("unique"));
            for (const auto &k : c.keys) {
                EXPECT_EQ(k.second, Conf(k.first)) << k.first;
            }
            if (fEvent) {
                EXPECT_GE(atol(Conf("pushservice_last_sending_time").c_str()), before);
            }
        }
    }
}

// The settings file's lock held elsewhere past its 5 seconds: a
// registration fails before its request, an event post stores nothing, and
// the file stays as it was.
TEST_F(Push, SettingsLockHeldElsewhereWritesNothing)
{
    const std::string before = "unique=\"VK-470\"\nmaillang=\"fre\"\npushservice_vkr_info_updated=\"yes\"\n";
    WriteFile("/etc/orvainfo.conf", before);
    char szResponse[256];
    LockHolder holder("lock_orvainfo", LOCK_EX);
    // Skips the sleeps of the lock's retries, so the failed attempts do not cost their real
    // seconds.
    SleepSwitch(true, true);
    OLIBCErrSet(0);
    EXPECT_EQ(-1, ORVAPushserviceUpdateVkrInfo(szResponse, sizeof(szResponse)));
    EXPECT_EQ(0x0400u, OLIBCErrGet());
    // Cleared again because the same code is expected a second time and must not be left over from
    // the call above.
    OLIBCErrSet(0);
    EXPECT_EQ(-1, ORVAPushserviceUpdateMsnAccount("bob@im.test", "system", szResponse, sizeof(szResponse)));
    EXPECT_EQ(0x0400u, OLIBCErrGet());
    // The lock has to be taken before the request. Otherwise the server would know the device
    // while the settings could not record it.
    EXPECT_EQ(0u, pServer1->Requests(0, 0).size());
    EXPECT_EQ(before, ReadFile("/etc/orvainfo.conf"));

    size_t m = SyslogMark();
    OLIBSZHASH *pshHash = nullptr;
    Send("mobile", &pshHash);
    SleepSwitch(false);
    // The event itself does not depend on the lock: it still goes out, and only the storing
    // afterwards fails and is logged.
    EXPECT_EQ((std::vector<std::string>{"/event.php"}), Targets(pServer1->Requests(1)));
    EXPECT_TRUE(SyslogHas(m, "pushservice_send_notification_for_token:<digits> OLIBCFileSetKeyValue failed."));
    EXPECT_EQ(before, ReadFile("/etc/orvainfo.conf"));
}

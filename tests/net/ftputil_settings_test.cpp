// The FTP settings of "/etc/orvainfo.conf": record, time-out, FIPS switch.
#include <errno.h>
#include <string.h>

#include <string>

#include "orva/error.h"
#include "orva/ftputil.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The file is replaced as a whole, so no key from an earlier case can leak into the next one.
void SetInfo(const std::string &text)
{
    WriteFile("/etc/orvainfo.conf", text, 0644);
}

}  // namespace

TEST(FtpSettings, SecureModeFollowsTheSwitchAndBothGenerations)
{
    struct Case {
        const char *szInfo;
        int mode;
    };
    const Case rgCases[] = {
        {"runftpd=\"no\"\nftpenablessl=\"BOTH\"\n", 0},
        {"ftpenablessl=\"BOTH\"\n", 0},
        {"runftpd=\"yes\"\nftpenablessl=\"nosecure\"\n", 1},
        {"runftpd=\"yes\"\nftpenablessl=\"onlysecure\"\n", 2},
        {"runftpd=\"YES\"\nftpenablessl=\"BOTH\"\n", 3},
        {"runftpd=\"yes\"\nftpenablessl=\"tls\"\n", 0},
        {"runftpd=\"yes\"\nftpenablessl=\"\"\nftponlyssl=\"yes\"\n", 2},
        {"runftpd=\"yes\"\nftponlyssl=\"YES\"\n", 2},
        {"runftpd=\"yes\"\nftpenablessl=\"\"\nftponlyssl=\"no\"\n", 3},
        {"runftpd=\"yes\"\n", 3},
    };
    for (const Case &c : rgCases) {
        SCOPED_TRACE(c.szInfo);
        SetInfo(c.szInfo);
        ORVAFTPCONF conf;
        ASSERT_EQ(ORVAFTPConfigGet(&conf), 0);
        EXPECT_EQ(conf.secureMode, c.mode);
    }
}

TEST(FtpSettings, RecordReadsEveryKey)
{
    SetInfo("ftpport=\"2121\"\nftpanonymousroot=\"/volume1/pub\"\nftp_trans_ext_ip=\"yes\"\n"
            "ftpflowcontrol=\"Yes\"\nftpmaxuploadrate=\"512kb\"\nftpmaxdownloadrate=\"-20\"\n"
            "ftpanonymouslogin=\"yes\"\nftpanonymouschroot=\"no\"\nftplowport=\"55536\"\n"
            "ftphighport=\"55663\"\nftpsupportutf8=\"yes\"\nftpmaxconnperip=\"10\"\nftpxferlog=\"yes\"\n"
            "ftp_enable_fxp=\"YES\"\nftpUserChroot=\"yes\"\nrunftpd=\"yes\"\nftpenablessl=\"nosecure\"\n");
    ORVAFTPCONF conf;
    ASSERT_EQ(ORVAFTPConfigGet(&conf), 0);
    EXPECT_STREQ(conf.szPort, "2121");
    EXPECT_STREQ(conf.szAnonymousRoot, "/volume1/pub");
    EXPECT_EQ(conf.fExtIP, 1);
    EXPECT_EQ(conf.fFlowControl, 1);
    // The leading number is taken and the unit ignored, so "512kb" reads as 512. A negative rate
    // is kept as it stands, not raised to zero.
    EXPECT_EQ(conf.maxUploadRate, 512);
    EXPECT_EQ(conf.maxDownloadRate, -20);
    EXPECT_EQ(conf.fAnonymousLogin, 1);
    EXPECT_EQ(conf.fAnonymousChroot, 0);
    EXPECT_EQ(conf.lowPort, 55536);
    EXPECT_EQ(conf.highPort, 55663);
    EXPECT_EQ(conf.secureMode, 1);
    EXPECT_EQ(conf.fUTF8, 1);
    EXPECT_EQ(conf.maxConnPerIP, 10);
    EXPECT_EQ(conf.fXferLog, 1);
    EXPECT_EQ(conf.fFXP, 1);
    EXPECT_EQ(conf.fUserChroot, 1);

    // An almost empty file: defaults, everything else zero.
    SetInfo("ftpport=\"\"\n");
    // The record is filled with a nonzero pattern and then compared byte by byte, so the call has
    // to clear all of it, not just the fields whose keys it finds. The empty port value gives
    // "21".
    memset(&conf, 0x5A, sizeof(conf));
    ASSERT_EQ(ORVAFTPConfigGet(&conf), 0);
    ORVAFTPCONF zero = {};
    strcpy(zero.szPort, "21");
    EXPECT_EQ(memcmp(&conf, &zero, sizeof(conf)), 0);
}

TEST(FtpSettings, TooLongValuesFailTheRecord)
{
    struct Case {
        std::string info;
        int ret;
    };
    // The cases sit on both sides of the limits: a port of 7 characters passes and 8 fail, a
    // number of 255 characters passes and 256 fail. For the anonymous root, 491 characters pass
    // and 500 fail. Length alone decides here, since 255 digits are accepted though no int holds
    // them.
    const Case rgCases[] = {
        {"ftpport=\"1234567\"\n", 0},
        {"ftpport=\"12345678\"\n", -1},
        {"ftpanonymousroot=\"/" + std::string(490, 'a') + "\"\n", 0},
        {"ftpanonymousroot=\"/" + std::string(499, 'a') + "\"\n", -1},
        {"ftpmaxconnperip=\"" + std::string(255, '1') + "\"\n", 0},
        {"ftpmaxconnperip=\"" + std::string(256, '1') + "\"\n", -1},
    };
    for (const Case &c : rgCases) {
        // Only the first 20 characters name the case, which keeps values of several hundred
        // characters out of the failure message.
        SCOPED_TRACE(c.info.substr(0, 20));
        SetInfo(c.info);
        ORVAFTPCONF conf;
        EXPECT_EQ(ORVAFTPConfigGet(&conf), c.ret);
    }
    // The fields read before the failing key stay.
    SetInfo("ftplowport=\"100\"\nrunftpd=\"yes\"\nftpxferlog=\"" + std::string(300, 'y') + "\"\n");
    ORVAFTPCONF conf;
    EXPECT_EQ(ORVAFTPConfigGet(&conf), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    // The low port and the mode are read before the 300-character ftpxferlog value stops the call.
    // runftpd="yes" without either SSL key gives mode 3. A caller that gets -1 therefore holds a
    // partly filled record.
    EXPECT_EQ(conf.lowPort, 100);
    EXPECT_EQ(conf.secureMode, 3);
    // conf was not initialised here, so the zero shows that the record is cleared before the first
    // key is read.
    EXPECT_EQ(conf.fUserChroot, 0);

    FaultAdd(FK_OP_OPEN, "/etc/orvainfo.conf", 1, EACCES, 0);
    EXPECT_EQ(ORVAFTPConfigGet(&conf), -1);
    FaultClearAll();
    EXPECT_EQ(ORVAFTPConfigGet(nullptr), -1);
}

TEST(FtpSettings, TimeoutOutOfRangeGivesTheDefaultWithALine)
{
    struct Case {
        const char *szInfo;
        int timeout;
        const char *szLogged;  // the value in the line, or null: no line
    };
    // The accepted range is 1 to 7200. A value outside it gives 300 and a log line with the number
    // as parsed, so "abc" is logged as 0. An empty or missing value gives 300 silently, because
    // nothing was set wrongly.
    const Case rgCases[] = {
        {"ftptimeout=\"0\"\n", 300, "0"},
        {"ftptimeout=\"7201\"\n", 300, "7201"},
        {"ftptimeout=\"abc\"\n", 300, "0"},
        {"ftptimeout=\"-5\"\n", 300, "-5"},
        {"ftptimeout=\"7200\"\n", 7200, nullptr},
        {"ftptimeout=\"1\"\n", 1, nullptr},
        {"ftptimeout=\"\"\n", 300, nullptr},
        {"other=\"1\"\n", 300, nullptr},
    };
    for (const Case &c : rgCases) {
        SCOPED_TRACE(c.szInfo);
        SetInfo(c.szInfo);
        const size_t mark = SyslogMark();
        EXPECT_EQ(ORVAFTPTimeoutGet(), c.timeout);
        // The value is a wildcard here, so the silent cases fail on a line with any number, not
        // just an expected one.
        const std::string pattern = "ftp_timeout_get:<digits> FTP timeout setting <any> is out of range, "
                                    "set it to default value to run ftpd.";
        if (c.szLogged != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, std::string("ftp_timeout_get:<digits> FTP timeout setting ") + c.szLogged +
                                            " is out of range, set it to default value to run ftpd."));
        } else {
            EXPECT_FALSE(SyslogHas(mark, pattern));
        }
    }
    // A number too large for an int is never taken for one in range.
    SetInfo("ftptimeout=\"4294967596\"\n");
    EXPECT_EQ(ORVAFTPTimeoutGet(), 300);
}

TEST(FtpSettings, FipsSwitch)
{
    struct Case {
        const char *szInfo;
        int expected;
    };
    // Only "yes", in any letter case, turns the switch on; "no", an empty value and a missing key
    // all give 0.
    const Case rgCases[] = {
        {"ftp_enable_fips=\"YES\"\n", 1},
        {"ftp_enable_fips=\"no\"\n", 0},
        {"ftp_enable_fips=\"\"\n", 0},
        {"other=\"yes\"\n", 0},
    };
    for (const Case &c : rgCases) {
        SCOPED_TRACE(c.szInfo);
        SetInfo(c.szInfo);
        EXPECT_EQ(ORVAFTPIsFIPSEnabled(), c.expected);
    }
    FaultAdd(FK_OP_OPEN, "/etc/orvainfo.conf", 1, EACCES, 0);
    // An unreadable file is -1, not 0. A caller that tests the result as a plain truth value would
    // take this failure for "enabled".
    EXPECT_EQ(ORVAFTPIsFIPSEnabled(), -1);
    FaultClearAll();
}

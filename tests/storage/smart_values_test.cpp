// SMART values and thresholds: raw values by format and attribute, the
// temperature attributes, the read with SMART switched off, and the disk
// temperature built on them.
#include <arpa/inet.h>
#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/smart_harness.h"

using namespace orvatest;

namespace {

// Checks how SMART attributes become numbers, text and temperatures, first on structures built in
// memory and then through reads from a simulated disk. The small helpers build attributes and
// 512-byte blocks; the tests pass them straight to the parsing functions or install them on the
// disk and call SmartDataRead, ORVADiskTemperatureGet or ORVADiskInfoGet. Within a test the disk
// keeps its SMART switch, blocks and faults, so each step builds on the state left by the one
// before.
constexpr char kDisk[] = "/dev/sdb";

SMARTATTRIB Attr(uint8_t id, std::vector<uint8_t> raw, uint8_t worst = 0, uint8_t current = 0, uint8_t reserved = 0)
{
    SMARTATTRIB attr;
    // Clearing first lets a caller give fewer than six raw bytes; the rest read as zero. More
    // bytes than the raw field holds would run past it in the copy below.
    memset(&attr, 0, sizeof(attr));
    attr.id = id;
    attr.worst = worst;
    attr.current = current;
    attr.reserved = reserved;
    memcpy(attr.raw, raw.data(), raw.size());
    return attr;
}

// The block must hold at least sizeof(SMARTVALUES) bytes, since the copy does not look at its
// length.
SMARTVALUES Values(const std::vector<unsigned char> &block)
{
    SMARTVALUES values;
    memcpy(&values, block.data(), sizeof(values));
    return values;
}

std::vector<unsigned char> Bytes(const void *p, size_t cb)
{
    const auto *pb = static_cast<const unsigned char *>(p);
    return std::vector<unsigned char>(pb, pb + cb);
}

// A values block with attribute 194 and/or 190 (-1: absent) holding the
// reading in raw byte 0 and other bytes beside it.
std::vector<unsigned char> TemperatureBlock(int t194, int t190)
{
    std::vector<std::pair<int, SmartEntry>> entries = {{0, {1, 0x000F, 100, 100, {0, 0, 0, 0, 0, 0}, 0}}};
    if (t190 >= 0) {
        // Attribute 190 goes in slot 4 and 194 in slot 9, so a lookup that took the first
        // temperature entry of either kind would wrongly prefer 190. The 18 and 45 in raw bytes 2
        // and 4 spoil the result if more than raw byte 0 is used.
        entries.push_back({4, {190, 0x0022, 62, 55, {static_cast<uint8_t>(t190), 0, 18, 0, 45, 0}, 0}});
    }
    if (t194 >= 0) {
        entries.push_back({9, {194, 0x0022, 38, 45, {static_cast<uint8_t>(t194), 0, 19, 0, 50, 0}, 0}});
    }
    return SmartValuesBlock(entries);
}

}  // namespace

// Raw byte 0 is the least significant of the six. The raw64 and hex64 formats shift them up by 16
// bits and put worst (0x64) and current (0x63) below, giving 0x0605040302016463.
TEST(SmartRawValue, ByteOrderOfTheFormat)
{
    SMARTATTRIB attr = Attr(1, {1, 2, 3, 4, 5, 6}, 0x64, 0x63, 7);
    struct Case {
        const char *szFormat;
        uint64_t value;
    } const cases[] = {
        {"raw48", 0x060504030201ull},
        {nullptr, 0x060504030201ull},
        {"msec24hour32", 0x07060504030201ull},  // the reserved byte on top
        {"raw64", 0x0605040302016463ull},
        {"hex64", 0x0605040302016463ull},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SmartAttribRawValueByFormat(c.szFormat, &attr), c.value) << (c.szFormat ? c.szFormat : "NULL");
    }
    SMARTATTRIB example = Attr(1, {1, 0, 0, 0, 0, 0}, 0x64, 0x63);
    // Raw byte 0 lands at bit 16: 0x10000 + 0x6400 + 0x63 = 0x16463.
    EXPECT_EQ(SmartAttribRawValueByFormat("raw64", &example), 0x16463ull);
    EXPECT_EQ(SmartAttribRawValueByFormat("raw64", nullptr), 0ull);
}

// The attribute id decides how much of the formatted value is kept, and the text must agree with
// the returned number.
TEST(SmartRawValue, TextByAttribute)
{
    struct Case {
        uint8_t id;
        const char *szFormat;
        uint64_t value;
        const char *szText;
    } const cases[] = {
        {9, "raw48", 67305985, "67305985"},  // power-on time: low 32 bits
        {9, "raw64", 33645667, "33645667"},
        {3, "raw48", 513, "513"},            // low 16 bits
        {5, "raw48", 513, "513"},
        {196, "raw64", 25699, "25699"},
        {194, "raw64", 1, "1"},              // raw byte 0
        {190, "raw48", 1, "1"},
        {1, "raw48", 6618611909121ull, "6618611909121"},
        {1, "raw64", 433757350076179555ull, "433757350076179555"},
    };
    SMARTATTRIB attr = Attr(0, {1, 2, 3, 4, 5, 6}, 0x64, 0x63);
    for (const Case &c : cases) {
        attr.id = c.id;
        char szText[SMART_RAW_TEXT_MAX];
        EXPECT_EQ(SmartAttribRawValueParse(szText, &attr, c.szFormat), c.value) << int(c.id) << c.szFormat;
        EXPECT_STREQ(szText, c.szText) << int(c.id) << c.szFormat;
    }
    // The longest text fills the documented size exactly.
    SMARTATTRIB top = Attr(1, {0, 0, 0, 0, 0, 0x80});
    char szText[SMART_RAW_TEXT_MAX];
    EXPECT_EQ(SmartAttribRawValueParse(szText, &top, "raw64"), 0x8000000000000000ull);
    // The text is printed as signed while the return value is unsigned, so the top bit yields a
    // minus sign. Its 20 characters and the terminator take 21 bytes.
    EXPECT_STREQ(szText, "-9223372036854775808");

    SMARTATTRIB temp = Attr(194, {0x28, 0x00, 0x13, 0x00, 0x32, 0x00});
    // 0x28 is 40; the 0x13 and 0x32 further up in the raw bytes must not leak into the result.
    EXPECT_EQ(SmartAttribRawValueDefaultParse(szText, &temp), 40u);
    EXPECT_STREQ(szText, "40");
    // The loop left attr.id at 1, an id with no cut, so all 48 raw bits come back.
    EXPECT_EQ(SmartAttribRawValueDefaultParse(szText, &attr), 6618611909121ull);
    EXPECT_STREQ(szText, "6618611909121");

    size_t mark = SyslogMark();
    // UINT64_MAX reports bad input, because 0 is a valid raw value.
    EXPECT_EQ(SmartAttribRawValueParse(nullptr, &attr, "raw48"), UINT64_MAX);
    EXPECT_EQ(SmartAttribRawValueParse(szText, nullptr, "raw48"), UINT64_MAX);
    EXPECT_EQ(SmartAttribRawValueParse(szText, &attr, nullptr), UINT64_MAX);
    EXPECT_TRUE(SyslogHas(mark, "smart_attrib_raw_value_parse:<digits> Invalid input !"));
    mark = SyslogMark();
    EXPECT_EQ(SmartAttribRawValueDefaultParse(szText, nullptr), UINT64_MAX);
    EXPECT_TRUE(SyslogHas(mark, "smart_attrib_raw_value_default_parse:<digits> Invalid input !"));
}

TEST(SmartTemperatureAttribute, FirstEntryWithTheId)
{
    SMARTVALUES values =
        Values(SmartValuesBlock({{12, {194, 0x0022, 40, 50, {0x28, 0x00, 0x13, 0x00, 0x32, 0x00}, 0}}}));
    // Raw byte 0 is 0x28, so the result is 40; an absent attribute gives -1.
    EXPECT_EQ(SmartTemperature194Get(&values), 40);
    EXPECT_EQ(SmartTemperature190Get(&values), -1);

    values = Values(SmartValuesBlock({{3, {190, 0, 0, 0, {33}, 0}}, {5, {194, 0, 0, 0, {41}, 0}},
                                      {29, {194, 0, 0, 0, {52}, 0}}}));
    // Slots 5 and 29 both carry id 194; the lower slot wins, giving 41 and not 52.
    EXPECT_EQ(SmartTemperature194Get(&values), 41);
    EXPECT_EQ(SmartTemperature190Get(&values), 33);
}

TEST(SmartBytes, ChecksumSwapAndByteOrder)
{
    std::vector<unsigned char> block(512, 0);
    block[0] = 0xFF;
    block[511] = 0x02;
    // The sum is kept to 8 bits: 0xFF + 0x02 = 0x101, which leaves 0x01. A valid block sums to 0.
    EXPECT_EQ(SmartChecksum(block.data()), 0x01);
    SetChecksum(block);
    EXPECT_EQ(SmartChecksum(block.data()), 0);
    unsigned char pair[2] = {0x12, 0x34};
    SmartSwap2(pair);
    EXPECT_EQ(pair[0], 0x34);
    EXPECT_EQ(pair[1], 0x12);
    // htons leaves 1 unchanged just where host order is network order, that is, on a big-endian
    // machine.
    EXPECT_EQ(SmartIsBigEndian(), htons(1) == 1 ? 1 : 0);
}

// The log must show a refused read (0xD0, EIO), the enable command (0xD8) and a second read
// (0xD0). With NULL for the thresholds no fourth request follows.
TEST(SmartDataRead, SwitchesSmartOnWhenTheReadIsRefused)
{
    MakeAtaDisk(kDisk);
    std::vector<unsigned char> block = TemperatureBlock(45, -1);
    AtaDiskSetBlock(kDisk, FK_DISK_SMART_VALUES, block);
    AtaDisk(kDisk)->smartOn = 0;
    SMARTVALUES values;
    ASSERT_EQ(SmartDataRead(kDisk, &values, nullptr), 0);
    EXPECT_EQ(Bytes(&values, sizeof(values)), block);  // kept as read
    std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
    ASSERT_EQ(reqs.size(), 3u);
    const uint8_t features[] = {0xD0, 0xD8, 0xD0};
    const int errs[] = {EIO, 0, 0};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(reqs[i].ataCommand, 0xB0) << i;
        EXPECT_EQ(reqs[i].ataFeature, features[i]) << i;
        EXPECT_EQ(reqs[i].err, errs[i]) << i;
    }
    EXPECT_EQ(AtaDisk(kDisk)->smartOn, 1u);
}

TEST(SmartDataRead, ThresholdsAreCheckedValuesAreNot)
{
    MakeAtaDisk(kDisk);
    std::vector<unsigned char> values = TemperatureBlock(45, -1);
    values[511] ^= 0x5A;  // a values block with a bad sum is used as it is
    std::vector<unsigned char> thresholds = SmartThresholdsBlock({{1, 6}, {194, 0}});
    AtaDiskSetBlock(kDisk, FK_DISK_SMART_VALUES, values);
    AtaDiskSetBlock(kDisk, FK_DISK_SMART_THRESHOLDS, thresholds);
    SMARTVALUES read;
    std::vector<unsigned char> readThresholds(512, 0xEE);
    ASSERT_EQ(SmartDataRead(kDisk, &read, readThresholds.data()), 0);
    EXPECT_EQ(Bytes(&read, sizeof(read)), values);
    EXPECT_EQ(readThresholds, thresholds);

    // Flipping one bit shifts the byte sum by one, so it can no longer be 0, and the same call
    // that just succeeded now fails.
    thresholds[100] ^= 1;
    AtaDiskSetBlock(kDisk, FK_DISK_SMART_THRESHOLDS, thresholds);
    size_t mark = SyslogMark();
    EXPECT_EQ(SmartDataRead(kDisk, &read, readThresholds.data()), -1);
    EXPECT_TRUE(SyslogHas(mark, "SmartDataRead(<digits>) read threshhold /dev/sdb fail"));
}

TEST(SmartDataRead, Failures)
{
    MakeAtaDisk(kDisk);
    SMARTVALUES values;
    struct Case {
        const char *szPath;
        SMARTVALUES *pValues;
        const char *szLog;
    } const cases[] = {
        {"/dev/nosuch", &values, "SmartDataRead(<digits>) open device /dev/nosuch fail"},
        {nullptr, &values, "SmartDataRead(<digits>) Bad parameter"},
        {kDisk, nullptr, "SmartDataRead(<digits>) Bad parameter"},
        {kDisk, &values, "SmartDataRead(<digits>) read value /dev/sdb fail"},  // the disk has no values
    };
    for (const Case &c : cases) {
        size_t mark = SyslogMark();
        // The log text labels the case because the path may be NULL.
        EXPECT_EQ(SmartDataRead(c.szPath, c.pValues, nullptr), -1) << c.szLog;
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
    }

    AtaDiskSetBlock(kDisk, FK_DISK_SMART_VALUES, TemperatureBlock(45, -1));
    AtaDisk(kDisk)->smartOn = 0;
    AtaDiskFault(kDisk, 0xB0, 0xD8, 1, EIO);
    // With SMART off the first read is refused, and the fault then stops the 0xD8 request, so the
    // failure is reported as one of enabling and not of reading.
    size_t mark = SyslogMark();
    EXPECT_EQ(SmartDataRead(kDisk, &values, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "SmartDataRead(<digits>) enable smart /dev/sdb fail"));
}

// Attribute 194 takes precedence and 190 is used when 194 is absent. A reading of 0 still counts
// as present, so {0, 38} gives 0 and not 38. Readings above 200 become 0: 200 is kept, 201 is not.
// With neither attribute the result is -1.
TEST(DiskTemperature, FromTheSmartAttributes)
{
    MakeAtaDisk(kDisk);
    struct Case {
        int t194;
        int t190;
        int expected;
    } const cases[] = {
        {45, -1, 45}, {-1, 38, 38}, {45, 30, 45}, {250, -1, 0}, {201, -1, 0}, {200, -1, 200}, {-1, 255, 0},
        {0, 38, 0}, {-1, -1, -1},
    };
    for (const Case &c : cases) {
        AtaDiskSetBlock(kDisk, FK_DISK_SMART_VALUES, TemperatureBlock(c.t194, c.t190));
        EXPECT_EQ(ORVADiskTemperatureGet(kDisk), c.expected) << c.t194 << " " << c.t190;
    }

    // Taking the block away makes the read itself fail. That also returns -1, but unlike the case
    // without temperature attributes it is checked for a log line.
    AtaDisk(kDisk)->present[FK_DISK_SMART_VALUES] = 0;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADiskTemperatureGet(kDisk), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_temperature_get:<digits> read value /dev/sdb fail"));
}

TEST(DiskTemperature, InTheDiskRecord)
{
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xe\"\n");
    MakeAtaDisk("/dev/hda", 3 * 1024 * 1024);
    AtaDiskSetBlock("/dev/hda", FK_DISK_IDENTIFY, IdentifyBlock("ST3000DM001-1CH166", "Z1F0ABCD", "CC26"));
    AtaDiskSetBlock("/dev/hda", FK_DISK_SMART_VALUES, TemperatureBlock(45, 38));
    ORVADISKINFO *pInfo = nullptr;
    // A partition path is passed, while the blocks belong to /dev/hda; the record is filled from
    // the whole disk. It is handed over through pInfo and must be released with ORVADiskInfoFree.
    ASSERT_EQ(ORVADiskInfoGet("/dev/hda2", &pInfo), 1);
    EXPECT_STREQ(pInfo->szModel, "ST3000DM001-1CH166");
    // 45 comes from attribute 194, not the 38 of 190, so the record follows the same precedence as
    // ORVADiskTemperatureGet.
    EXPECT_EQ(pInfo->temperature, 45);
    ORVADiskInfoFree(pInfo);
}

// Firmware revisions and serial numbers: identify strings, the ATA and SAS
// readers with test-provided command interfaces, and the whole read on a
// stand-in disk.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/smart_harness.h"

using namespace orvatest;

namespace {

// Follows firmware revision and serial number from raw identify bytes to finished texts. The ATA
// and SAS readers get their command function as a parameter, so the tests pass TestInterface,
// which answers from the shared g_script and notes what was asked; g_script must be set afresh
// before each run. The last tests do the complete read on a simulated disk and use its request log
// and the process's open descriptors to check order and cleanup.
constexpr char kDisk[] = "/dev/sdb";

// A test command interface: answers commands from blocks and records them.
struct Script {
    // Commands in the order received, including those that were then refused.
    std::vector<int> calls;
    std::vector<int> failing;                       // commands that fail
    std::vector<std::pair<int, std::vector<unsigned char>>> blocks;
};
// The interface signature has no room for a context pointer, so the script is global. Assigning a
// whole new value also empties calls; without that, a comparison would include commands of the run
// before.
Script g_script;

// The command is noted before the failure check, so refused commands show up too. A command
// without a block succeeds and leaves pData as it was. The copy takes the block's full size, so
// the reader's buffer must hold the 512 bytes used here.
int TestInterface(int fd, int command, unsigned char *pData)
{
    (void)fd;
    g_script.calls.push_back(command);
    for (int c : g_script.failing) {
        if (c == command) {
            return -1;
        }
    }
    for (const auto &[c, block] : g_script.blocks) {
        if (c == command) {
            memcpy(pData, block.data(), block.size());
        }
    }
    return 0;
}

// Whether the process holds a descriptor of the path.
bool HoldsDescriptorOf(const std::string &path)
{
    // Each entry in this folder is a link from a descriptor to the path it was opened with.
    DIR *pDir = opendir("/proc/self/fd");
    bool fFound = false;
    while (dirent *pEnt = pDir != nullptr ? readdir(pDir) : nullptr) {
        char szLink[4096];
        std::string fdPath = std::string("/proc/self/fd/") + pEnt->d_name;
        // readlink adds no terminator, so the string is built from the returned length. The
        // entries "." and ".." are no links; readlink returns -1 for them and they are skipped.
        ssize_t cb = readlink(fdPath.c_str(), szLink, sizeof(szLink) - 1);
        if (cb > 0 && std::string(szLink, static_cast<size_t>(cb)) == path) {
            fFound = true;
        }
    }
    if (pDir != nullptr) {
        closedir(pDir);
    }
    return fFound;
}

}  // namespace

// Identify strings hold each pair of characters swapped. "280.A028" is read as 28, 0., A0, 28 and
// turns into 82, .0, 0A, 82, so "82.00A82". Trimming comes after the swap and only affects the
// ends; the blank inside "D W" stays.
TEST(SmartIdString, PairsSwappedAndTrimmed)
{
    struct Case {
        std::string stored;  // as the drive stores it
        const char *szText;
    } const cases[] = {
        {"  1X  ", "X1"},
        {std::string(20, ' '), ""},
        {"DWW-CCK7214365A7CBED", "WD-WCC7K1234567ABCDE"},
        {"280.A028", "82.00A82"},
        {"\t D W \n ", "D W"},                 // white space, not only blanks
        {std::string(80, 'a'), nullptr},        // at most 64 bytes
    };
    for (const Case &c : cases) {
        // The 0x7f filling reveals stray writes. Six input bytes may use indexes 0 to 6 including
        // the terminator, so index 7 must be untouched; for 80 bytes the cap of 64 makes that
        // index 65.
        std::vector<char> out(c.stored.size() + 8, '\x7f');
        SmartIdStringFormat(out.data(), reinterpret_cast<const unsigned char *>(c.stored.data()),
                            static_cast<int>(c.stored.size()));
        std::string expected = c.szText != nullptr ? c.szText : std::string(64, 'a');
        EXPECT_EQ(std::string(out.data()), expected) << c.stored;
        // Nothing beyond the byte count and its terminator is written.
        EXPECT_EQ(out[std::min<size_t>(c.stored.size(), 64) + 1], '\x7f') << c.stored;
    }
}

// Command 8 is tried only when command 7 itself fails. A block that arrives with a bad checksum
// ends the read with -1 and a log line, without a second command. The checksum counts only if byte
// 511 is 0xA5.
TEST(SmartIdString, AtaReaderWithTestInterface)
{
    std::vector<unsigned char> id7 = IdentifyBlock("M", "SERIAL-7", "FW7");
    std::vector<unsigned char> id8 = IdentifyBlock("M", "SERIAL-8", "FW8");
    std::vector<unsigned char> badSum = id7;
    badSum[511] = 0xA5;  // signature in byte 511, sum not 0
    std::vector<unsigned char> goodSum = badSum;
    // Cleared first, so the old value does not enter the sum. Storing the negated sum then brings
    // the total to 0 modulo 256: a sum ending in 0x34 needs 0xCC, as 0x34 + 0xCC = 0x100.
    goodSum[510] = 0;
    unsigned sum = 0;
    for (size_t i = 0; i < 512; i++) {
        sum += goodSum[i];
    }
    goodSum[510] = static_cast<unsigned char>(-sum);
    std::vector<unsigned char> otherByte = id7;
    otherByte[511] = static_cast<unsigned char>(otherByte[511] + 1);  // sum broken, byte 511 not 0xA5
    // Guards the test data: if the increment happened to give 0xA5, the block would be checked and
    // the "unchecked" row would test something else.
    ASSERT_NE(otherByte[511], 0xA5);

    struct Case {
        const char *szName;
        std::vector<int> failing;
        std::vector<unsigned char> block7;
        int ret;
        std::vector<int> calls;
        const char *szSerial;
        const char *szFirm;
        bool fLogged;
    } const cases[] = {
        {"bad sum", {}, badSum, -1, {7}, "", "", true},
        {"good sum", {}, goodSum, 0, {7}, "SERIAL-7", "FW7", false},
        {"unchecked", {}, otherByte, 0, {7}, "SERIAL-7", "FW7", false},
        {"packet fallback", {7}, id7, 0, {7, 8}, "SERIAL-8", "FW8", false},
        {"both fail", {7, 8}, id7, -1, {7, 8}, "", "", false},
    };
    for (const Case &c : cases) {
        g_script = {{}, c.failing, {{7, c.block7}, {8, id8}}};
        char szFirm[9] = "", szSerial[21] = "";
        size_t mark = SyslogMark();
        EXPECT_EQ(AtaSmartFirmAndSerialRead(TestInterface, kDisk, -1, szFirm, sizeof(szFirm), szSerial,
                                            sizeof(szSerial)),
                  c.ret)
            << c.szName;
        EXPECT_EQ(g_script.calls, c.calls) << c.szName;
        EXPECT_STREQ(szSerial, c.szSerial) << c.szName;
        EXPECT_STREQ(szFirm, c.szFirm) << c.szName;
        EXPECT_EQ(SyslogHas(mark, "Read identify failed"), c.fLogged) << c.szName;
    }

    // Buffers that cannot hold the strings are refused before any command.
    g_script = {{}, {}, {{7, id7}}};
    char szFirm[9], szSerial[21];
    size_t mark = SyslogMark();
    // Each call has one buffer a byte too small. The texts take up to 20 and 8 characters plus the
    // terminator, so 21 and 9 bytes are the least accepted.
    EXPECT_EQ(AtaSmartFirmAndSerialRead(TestInterface, kDisk, -1, szFirm, 9, szSerial, 20), -1);
    EXPECT_EQ(AtaSmartFirmAndSerialRead(TestInterface, kDisk, -1, szFirm, 8, szSerial, 21), -1);
    EXPECT_TRUE(g_script.calls.empty());
    EXPECT_TRUE(SyslogHas(mark, "AtaSmartFirmAndSerialRead(<digits>) bad parameter"));
}

// The serial page carries its length in byte 3 and the text from byte 4 on, so a length of 8 cuts
// "SN123456trailing" to "SN123456". The firmware is the four bytes from offset 32 of the inquiry
// data, which leaves "A1B2". The serial is asked for first, and a failure of either command fails
// the read.
TEST(SmartIdString, SasReaderWithTestInterface)
{
    std::vector<unsigned char> serialPage(512, 0);
    serialPage[1] = 0x80;
    serialPage[3] = 8;
    memcpy(serialPage.data() + 4, "SN123456trailing", 16);
    std::vector<unsigned char> inquiry(512, 0);
    memcpy(inquiry.data() + 32, "A1B2C3", 6);
    g_script = {{}, {}, {{11, serialPage}, {10, inquiry}}};
    char szFirm[9], szSerial[21];
    ASSERT_EQ(SasSmartFirmAndSerialRead(TestInterface, kDisk, -1, szFirm, sizeof(szFirm), szSerial,
                                        sizeof(szSerial)),
              0);
    EXPECT_EQ(g_script.calls, (std::vector<int>{11, 10}));
    EXPECT_STREQ(szSerial, "SN123456");
    EXPECT_STREQ(szFirm, "A1B2");

    for (int failing : {11, 10}) {
        g_script = {{}, {failing}, {{11, serialPage}, {10, inquiry}}};
        size_t mark = SyslogMark();
        EXPECT_EQ(SasSmartFirmAndSerialRead(TestInterface, kDisk, -1, szFirm, sizeof(szFirm), szSerial,
                                            sizeof(szSerial)),
                  -1);
        EXPECT_TRUE(SyslogHas(mark, "smart_sas_firm_and_serial_read:<digits> sas_command_interface get temp failed."));
    }
}

TEST(SmartFirmAndSerial, ReadFromTheDisk)
{
    MakeAtaDisk(kDisk);
    // Starts with SMART off, so the value 1 checked at the end can only come from the read having
    // switched it on.
    AtaDisk(kDisk)->smartOn = 0;
    AtaDiskSetBlock(kDisk, FK_DISK_IDENTIFY, IdentifyBlock("ST4000VN008-2DR166", "ZDH1ABCD", "SC60"));
    char szFirm[9], szSerial[21];
    ASSERT_EQ(SmartFirmAndSerialRead(kDisk, szFirm, sizeof(szFirm), szSerial, sizeof(szSerial)), 0);
    EXPECT_STREQ(szSerial, "ZDH1ABCD");
    EXPECT_STREQ(szFirm, "SC60");
    // SMART is switched on first, then the identity read.
    std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].ataCommand, 0xB0);
    EXPECT_EQ(reqs[0].ataFeature, 0xD8);
    EXPECT_EQ(reqs[1].kind, static_cast<uint32_t>(FK_REQ_GET_IDENTITY));
    EXPECT_EQ(reqs[2].ataCommand, 0xEC);
    EXPECT_EQ(AtaDisk(kDisk)->smartOn, 1u);
    EXPECT_FALSE(HoldsDescriptorOf(kDisk));
}

TEST(SmartFirmAndSerial, Failures)
{
    MakeAtaDisk(kDisk);
    AtaDiskSetBlock(kDisk, FK_DISK_IDENTIFY, IdentifyBlock("M", "S", "F"));
    char szFirm[9], szSerial[21];

    // Bad arguments are refused before the device is opened.
    int fault = FaultAdd(FK_OP_OPEN, kDisk, 1, ENOENT, 0);
    struct Case {
        const char *szPath;
        char *szFirm;
        int cbFirm;
        char *szSerial;
        int cbSerial;
    } const cases[] = {
        {kDisk, szFirm, 8, szSerial, 21},
        {kDisk, szFirm, 9, szSerial, 20},
        {nullptr, szFirm, 9, szSerial, 21},
        {kDisk, nullptr, 9, szSerial, 21},
        {kDisk, szFirm, 9, nullptr, 21},
    };
    for (const Case &c : cases) {
        size_t mark = SyslogMark();
        EXPECT_EQ(SmartFirmAndSerialRead(c.szPath, c.szFirm, c.cbFirm, c.szSerial, c.cbSerial), -1);
        EXPECT_TRUE(SyslogHas(mark, "SmartFirmAndSerialRead(<digits>) bad parameter"));
    }
    EXPECT_EQ(FaultHits(fault), 0u);
    EXPECT_TRUE(AtaDiskRequests(kDisk).empty());
    // The fault was not used up, so it has to be removed or it would strike the next open of the
    // disk.
    FaultClearAll();

    size_t mark = SyslogMark();
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/nosuch", szFirm, 9, szSerial, 21), -1);
    EXPECT_TRUE(SyslogHas(mark, "SmartFirmAndSerialRead(<digits>) open device /dev/nosuch fail"));

    // A failed enable: nothing read, descriptor closed.
    AtaDiskFault(kDisk, 0xB0, 0xD8, 1, EIO);
    mark = SyslogMark();
    EXPECT_EQ(SmartFirmAndSerialRead(kDisk, szFirm, 9, szSerial, 21), -1);
    EXPECT_TRUE(SyslogHas(mark, "smart_enable:<digits> AtaSmartEnable failed."));
    EXPECT_TRUE(SyslogHas(mark, "SmartFirmAndSerialRead(<digits>) enable smart /dev/sdb fail"));
    // The one logged request is the refused enable itself, so no identify command followed it.
    EXPECT_EQ(AtaDiskRequests(kDisk).size(), 1u);
    EXPECT_FALSE(HoldsDescriptorOf(kDisk));

    // A disk that answers neither identify command.
    FkDiskState *pDisk = AtaDisk(kDisk);
    // Without this block the disk cannot answer the ATA identify command, and the packet variant
    // brings nothing either. SMART is enabled by then, so the error path is a later one and must
    // close the descriptor as well.
    pDisk->present[FK_DISK_IDENTIFY] = 0;
    mark = SyslogMark();
    EXPECT_EQ(SmartFirmAndSerialRead(kDisk, szFirm, 9, szSerial, 21), -1);
    EXPECT_TRUE(SyslogHas(mark, "SmartFirmAndSerialRead(<digits>) AtaSmartFirmAndSerialRead fail"));
    EXPECT_FALSE(HoldsDescriptorOf(kDisk));
}

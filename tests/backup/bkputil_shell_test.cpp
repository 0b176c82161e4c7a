// The command-line formatter: quoting, refusals, room, and arguments that
// come back byte for byte through a real shell.
#include <random>

#include "bkpwork_fixture.h"

using namespace bkpworktest;

// Checks a formatter that builds shell command lines and puts each %s argument in double quotes
// with special characters escaped. A table fixes the exact output, the refusals and the behaviour
// when room runs out. A second test passes random arguments through /bin/sh and compares what
// comes back, which ties the quoting rules to a real shell.
TEST(BkpShellPrintf, QuotesAndRefuses)
{
    struct Case {
        const char *szFormat;
        const char *szArg1;
        const char *szArg2;
        // The size includes the terminating NUL. The text a "x" has 5 characters and fits in 6
        // bytes, but one more literal character makes the call fail.
        size_t cb;
        int expected;
        // On failure this is the text written before the stop, which may end inside an open quote.
        std::string out;
    } cases[] = {
        {"cmd %s %s", "a b", "x\"y", 64, 0, "cmd \"a b\" \"x\\\"y\""},
        {"echo %s", "$HOME`id`\\", nullptr, 64, 0, "echo \"\\$HOME\\`id\\`\\\\\""},
        {"100%% %s", "p", nullptr, 64, 0, "100% \"p\""},
        {"rm -rf %s/%s", "", "etc", 64, 0, "rm -rf \"\"/\"etc\""},
        {"x %d", "1", nullptr, 64, -1, "x "},
        {"x 50%", nullptr, nullptr, 64, -1, "x 50"},
        {"echo %s", "a\nb", nullptr, 64, -1, "echo \"a"},
        {"echo %s", "a\tb", nullptr, 64, -1, "echo \"a"},
        {"a\nb %s", "x", nullptr, 64, -1, "a"},
        {"x %s", nullptr, nullptr, 64, -1, "x "},
        // Room ends in the literal text, in an argument, exactly at the end.
        {"abcdef", nullptr, nullptr, 4, -1, "abc"},
        {"a %s", "xyz", nullptr, 5, -1, "a \"x"},
        {"a %s", "x\"", nullptr, 6, -1, "a \"x\\"},
        {"a %s", "x", nullptr, 6, 0, "a \"x\""},
        {"a %s!", "x", nullptr, 6, -1, "a \"x\""},
        {"", nullptr, nullptr, 1, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.szFormat) + " / " + std::to_string(c.cb));
        // The buffer is filled with a non-zero byte and has 8 bytes to spare, so both missing zero
        // fill and writing past the size become visible.
        std::string buf(c.cb + 8, '\x7f');
        // Both arguments are passed for each row; those the format does not use are ignored.
        EXPECT_EQ(ORVABkpShellPrintf(buf.data(), c.cb, c.szFormat, c.szArg1, c.szArg2), c.expected);
        EXPECT_EQ(std::string(buf.c_str()), c.out);
        // The rest of the buffer up to its size must be zero, not just the byte after the text.
        EXPECT_EQ(buf.substr(c.out.size(), c.cb - c.out.size()), std::string(c.cb - c.out.size(), '\0'));
        EXPECT_EQ(buf.substr(c.cb), std::string(8, '\x7f'));  // nothing beyond the size
    }
    char sz[8];
    EXPECT_EQ(ORVABkpShellPrintf(sz, sizeof(sz), nullptr), -1);
    EXPECT_EQ(ORVABkpShellPrintf(nullptr, 8, "x"), -1);
    EXPECT_EQ(ORVABkpShellPrintf(sz, 0, "x"), -1);
}

// Random arguments (bytes 1 to 255 but 7 to 13, empty ones too) formatted
// into a printf command line come back from /bin/sh unchanged.
TEST(BkpShellPrintf, ArgumentsSurviveTheShell)
{
    // The fixed seed gives the same arguments on each run, so a failure can be repeated.
    std::mt19937 rng(61);
    std::vector<unsigned char> alphabet;
    for (int c = 1; c <= 255; c++) {
        if (c < 7 || c > 13) {
            alphabet.push_back(static_cast<unsigned char>(c));
        }
    }
    for (int round = 0; round < 30; round++) {
        std::string args[8];
        std::string expected;
        for (std::string &a : args) {
            // Lengths run from 0 to 23, with extra weight on empty arguments, which must survive
            // as arguments of their own.
            size_t cch = rng() % 4 == 0 ? 0 : rng() % 24;
            for (size_t i = 0; i < cch; i++) {
                a.push_back(static_cast<char>(alphabet[rng() % alphabet.size()]));
            }
            // A NUL after each argument keeps the boundaries visible, also around empty ones.
            expected += a + '\0';
        }
        // Enough for the worst case: 8 arguments of 23 characters, all escaped, take 368 bytes,
        // and quotes, spaces and the printf prefix add 37.
        char szCmd[1024];
        // The doubled percent sign leaves a plain %s for the shell's printf, which repeats its
        // format for each argument and ends each with a NUL.
        ASSERT_EQ(ORVABkpShellPrintf(szCmd, sizeof(szCmd), "printf '%%s\\0' %s %s %s %s %s %s %s %s", args[0].c_str(),
                                     args[1].c_str(), args[2].c_str(), args[3].c_str(), args[4].c_str(),
                                     args[5].c_str(), args[6].c_str(), args[7].c_str()),
                  0);
        std::string out;
        ASSERT_EQ(RunProgram({"/bin/sh", "-c", szCmd}, &out), 0) << szCmd;
        ASSERT_EQ(out, expected) << szCmd;
    }
}

// Comment lines that the readers take for pairs, written back by the
// writers: every such line stays there once, however often it is rewritten.
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kSmbConf[] = "/usr/orva/etc/smb.conf";
const char kConf[] = "/etc/comments.conf";

// The section reader takes the three commented pairs for the keys
// "; wins support", "#\tprinting" and "# log level"; "# note" is no pair.
const char kGlobal[] =
    "[global]\n"
    "\tworkgroup = OLD\n"
    "; wins support = yes\n"
    "#\tprinting = cups\n"
    "\t# log level = 3\n"
    "# note\n"
    "\tsecurity = user\n"
    "[docs]\n"
    "\tpath=/volume1/docs\n";

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
        n++;
    }
    return n;
}

std::string Value(const char *szFile, const char *szSection, const char *szKey)
{
    char sz[64] = "";
    return OLIBCFileGetSectionValue(szFile, szSection, szKey, sz, sizeof(sz)) == 0 ? sz : "<none>";
}

// The values of the lines giving key in a text's first section (up to
// "[docs]"), in order, trimmed as the section reader trims them.
std::vector<std::string> ValuesOfKey(const std::string &conf, const std::string &key)
{
    std::vector<std::string> values;
    const std::string section = conf.substr(0, conf.find("[docs]"));
    for (size_t pos = 0, end; (end = section.find('\n', pos)) != std::string::npos; pos = end + 1) {
        const std::string line = section.substr(pos, end - pos);
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string k = line.substr(0, eq);
        k.erase(0, k.find_first_not_of(" \t"));
        k.erase(k.find_last_not_of(" \t") + 1);
        if (k == key) {
            std::string v = line.substr(eq + 1);
            v.erase(0, v.find_first_not_of(" \t"));
            v.erase(v.find_last_not_of(" \t") + 1);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
                v = v.substr(1, v.size() - 2);
            }
            values.push_back(v);
        }
    }
    return values;
}

// Reads [global], sets "# log level" (when szValue is not null), writes it
// back in the format.
void SetLogLevel(const char *szValue, const char *szFormat)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(1024);
    ASSERT_GT(OLIBCFileGetSection(kSmbConf, "global", &psh), 0);
    if (szValue != nullptr) {
        OLIBCSzHashSetValue(&psh, "# log level", szValue);
    }
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileSetSection(kSmbConf, "global", nullptr, psh, szFormat), 1) << OLIBCErrGet();
    OLIBCSzHashFree(psh);
}

}  // namespace

// Read [global], change one value, write it back: three times in each
// format the callers use.
TEST(FileCommentKeys, SectionRoundTripKeepsEveryCommentOnce)
{
    for (const char *szFormat : {"%s=%s\n", "\t%s=%s\n", "%s=\"%s\"\n"}) {
        SCOPED_TRACE(szFormat);
        WriteFile(kSmbConf, kGlobal, 0644);
        for (int i = 1; i <= 3; i++) {
            const std::string workgroup = "WG" + std::to_string(i);
            OLIBSZHASH *psh = OLIBCSzHashAlloc(1024);
            ASSERT_EQ(OLIBCFileGetSection(kSmbConf, "global", &psh), 5);
            OLIBCSzHashSetValue(&psh, "workgroup", workgroup.c_str());
            OLIBCErrSet(0);
            EXPECT_EQ(OLIBCFileSetSection(kSmbConf, "global", nullptr, psh, szFormat), 1) << OLIBCErrGet();
            OLIBCSzHashFree(psh);

            const std::string conf = ReadFile(kSmbConf);
            SCOPED_TRACE(conf);
            EXPECT_EQ(Value(kSmbConf, "global", "workgroup"), workgroup);
            EXPECT_EQ(Value(kSmbConf, "global", "security"), "user");
            EXPECT_EQ(Count(conf, "; wins support = yes\n"), 1);
            EXPECT_EQ(LinesOfKey(conf, "; wins support"), 1);
            EXPECT_EQ(Count(conf, "#\tprinting = cups\n"), 1);
            EXPECT_EQ(LinesOfKey(conf, "#\tprinting"), 1);
            EXPECT_EQ(LinesOfKey(conf, "# log level"), 1);
            EXPECT_EQ(Value(kSmbConf, "global", "# log level"), "3");
            EXPECT_EQ(Count(conf, "# note\n"), 1);
            EXPECT_EQ(LinesOfKey(conf, "workgroup"), 1);
            EXPECT_EQ(Count(conf, "[docs]\n\tpath=/volume1/docs\n"), 1);
        }
    }
}

// One commented key twice, at column 0 and after blanks: the reader gives
// the later line's value; both lines stay, each once, and a second rewrite
// changes nothing.
TEST(FileCommentKeys, SameCommentedKeyTwiceKeepsBothLines)
{
    const std::string kLogLevels =
        "[global]\n"
        "# log level = 1\n"
        "\t# log level = 3\n"
        "\tworkgroup = WG\n"
        "; wins support = yes\n"
        "[docs]\n"
        "\t# log level = 5\n";
    // The values of the lines of [global] giving "# log level", in order.
    auto levels = [](const std::string &conf) {
        std::string values;
        const std::string global = conf.substr(0, conf.find("[docs]"));
        for (size_t pos = 0, end; (end = global.find('\n', pos)) != std::string::npos; pos = end + 1) {
            const std::string line = global.substr(pos, end - pos);
            if (line.find("# log level") != std::string::npos) {
                values += line.substr(line.find('=') + 1);
            }
        }
        return values;
    };
    for (const char *szFormat : {"%s=%s\n", "\t%s=%s\n", "%s=\"%s\"\n"}) {
        SCOPED_TRACE(szFormat);
        WriteFile(kSmbConf, kLogLevels, 0644);
        std::string before;
        for (int i = 1; i <= 3; i++) {
            OLIBSZHASH *psh = OLIBCSzHashAlloc(1024);
            ASSERT_EQ(OLIBCFileGetSection(kSmbConf, "global", &psh), 3);
            OLIBCSzHashSetValue(&psh, "workgroup", "WG2");
            EXPECT_EQ(OLIBCFileSetSection(kSmbConf, "global", nullptr, psh, szFormat), 1) << OLIBCErrGet();
            OLIBCSzHashFree(psh);

            const std::string conf = ReadFile(kSmbConf);
            SCOPED_TRACE(conf);
            EXPECT_EQ(Count(conf, "# log level = 1\n"), 1);
            const std::string values = levels(conf);
            EXPECT_EQ(Count(values, "1"), 1) << values;
            EXPECT_EQ(Count(values, "3"), 1) << values;
            EXPECT_EQ(LinesOfKey(conf, "# log level"), 3);  // with [docs]'s
            EXPECT_EQ(Count(conf, "; wins support = yes\n"), 1);
            EXPECT_EQ(Count(conf, "[docs]\n\t# log level = 5\n"), 1);
            EXPECT_EQ(Value(kSmbConf, "global", "workgroup"), "WG2");
            if (i == 3) {
                EXPECT_EQ(conf, before);
            }
            before = conf;
        }
    }
}

// A caller that sets a commented pair to another value, again and again:
// written once, in place of its line, at column 0 or after blanks alike.
TEST(FileCommentKeys, CommentedPairSetToAnotherValueIsWrittenOnce)
{
    for (const char *szLine : {"# log level = 1\n", "\t# log level = 1\n"}) {
        SCOPED_TRACE(szLine);
        WriteFile(kSmbConf, std::string("[global]\n") + szLine + "\tworkgroup = WG\n", 0644);
        for (int i = 1; i <= 3; i++) {
            OLIBSZHASH *psh = OLIBCSzHashAlloc(1024);
            ASSERT_EQ(OLIBCFileGetSection(kSmbConf, "global", &psh), 2);
            OLIBCSzHashSetValue(&psh, "# log level", "2");
            EXPECT_EQ(OLIBCFileSetSection(kSmbConf, "global", nullptr, psh, "%s=%s\n"), 1) << OLIBCErrGet();
            OLIBCSzHashFree(psh);
            const std::string conf = ReadFile(kSmbConf);
            SCOPED_TRACE(conf);
            EXPECT_EQ(Count(conf, "# log level=2\n"), 1);
            EXPECT_EQ(LinesOfKey(conf, "# log level"), 1);
            EXPECT_EQ(Value(kSmbConf, "global", "# log level"), "2");
        }
    }
}

// A commented key set to a value its last line does not give: the written
// line takes that line's place, every other line of the key stays, and the
// reader gives the new value, also after plain rewrites (read, write back),
// which then change nothing.
TEST(FileCommentKeys, CommentedKeySetToAnotherValueReadsBack)
{
    struct Row {
        const char *szLines;  // the lines of "# log level" in [global]
        const char *szValue;
        std::vector<std::string> values;  // those lines' values after the set
    } const rows[] = {
        {"# log level = 1\n", "5", {"5"}},
        {"\t# log level = 1\n\t# log level = 2\n\t# log level = 3\n", "5", {"1", "2", "5"}},
        {"# log level = 1\n\t# log level = 3\n", "5", {"1", "5"}},
        // The value of an earlier line only.
        {"# log level = 1\n\t# log level = 3\n", "1", {"1", "1"}},
        {"\t# log level = 1\n\t# log level = 2\n\t# log level = 3\n", "2", {"1", "2", "2"}},
    };
    for (const Row &row : rows) {
        for (const char *szFormat : {"%s=%s\n", "\t%s=%s\n", "%s=\"%s\"\n"}) {
            SCOPED_TRACE(std::string(row.szLines) + " set to " + row.szValue + " in " + szFormat);
            WriteFile(kSmbConf,
                      std::string("[global]\n") + row.szLines +
                          "\tworkgroup = WG\n; wins support = yes\n# note\n[docs]\n\t# log level = 7\n",
                      0644);
            SetLogLevel(row.szValue, szFormat);
            const std::string afterSet = ReadFile(kSmbConf);
            for (int i = 0; i <= 5; i++) {
                SCOPED_TRACE("plain rewrites: " + std::to_string(i));
                if (i > 0) {
                    SetLogLevel(nullptr, szFormat);
                }
                const std::string conf = ReadFile(kSmbConf);
                SCOPED_TRACE(conf);
                EXPECT_EQ(Value(kSmbConf, "global", "# log level"), row.szValue);
                EXPECT_EQ(ValuesOfKey(conf, "# log level"), row.values);
                EXPECT_EQ(Value(kSmbConf, "global", "workgroup"), "WG");
                EXPECT_EQ(Count(conf, "; wins support = yes\n"), 1);
                EXPECT_EQ(Count(conf, "# note\n"), 1);
                EXPECT_EQ(Count(conf, "[docs]\n\t# log level = 7\n"), 1);
                EXPECT_EQ(conf, afterSet);
            }
        }
    }
}

// The one-value setter loads the section, sets the key and writes it back:
// commented pairs after blanks and at column 0 stay, each once, and read
// back, after any number of calls, in each format.
TEST(FileCommentKeys, SetSectionValueKeepsEveryCommentedPair)
{
    const char *const kSections[] = {
        "[global]\n\t# log level = 3\n# max log size = 50\n\t; hosts allow = 10.0.0.1\n\tworkgroup = WG\n",
        "[global]\n\t# log level = 1\n# max log size = 50\n\t# log level = 3\n\tworkgroup = WG\n",
    };
    const char kNext[] = "[docs]\n\t# log level = 7\n\tpath=/volume1/docs\n";
    for (const char *szSection : kSections) {
        for (const char *szFormat : {"%s=%s\n", "\t%s=%s\n", "%s=\"%s\"\n"}) {
            SCOPED_TRACE(std::string(szSection) + " in " + szFormat);
            WriteFile(kSmbConf, std::string(szSection) + kNext, 0644);
            // Every line of the section but the header and workgroup's.
            std::vector<std::string> kept;
            const std::string section(szSection);
            for (size_t pos = section.find('\n') + 1, end; (end = section.find('\n', pos)) != std::string::npos;
                 pos = end + 1) {
                if (section.compare(pos, 11, "\tworkgroup ") != 0) {
                    kept.push_back(section.substr(pos, end - pos + 1));
                }
            }
            for (int i = 1; i <= 5; i++) {
                const std::string workgroup = "NEW" + std::to_string(i);
                EXPECT_EQ(OLIBCFileSetSectionValue(kSmbConf, "global", "workgroup", workgroup.c_str(), szFormat), 0);
                const std::string conf = ReadFile(kSmbConf);
                SCOPED_TRACE(conf);
                for (const std::string &line : kept) {
                    EXPECT_EQ(Count(conf, line), 1) << line;
                }
                // Nothing else: the header, workgroup's line and those.
                EXPECT_EQ(Count(conf.substr(0, conf.find("[docs]")), "\n"), static_cast<int>(kept.size()) + 2);
                EXPECT_EQ(Value(kSmbConf, "global", "workgroup"), workgroup);
                EXPECT_EQ(LinesOfKey(conf, "workgroup"), 1);
                EXPECT_EQ(Value(kSmbConf, "global", "# log level"), "3");
                EXPECT_EQ(Value(kSmbConf, "global", "# max log size"), "50");
                EXPECT_EQ(conf.substr(conf.find("[docs]")), kNext);
            }
        }
    }
}

// Set to the value the reader already gives: nothing is written, the lines
// of the key stand as they were, whatever the format.
TEST(FileCommentKeys, CommentedKeySetToItsValueLeavesTheFile)
{
    const std::string kBefore =
        "[global]\n# log level = 1\n\t# log level = 3\n; wins support = yes\n# note\n[docs]\n\t# log level = 7\n";
    for (const char *szFormat : {"%s=%s\n", "\t%s=%s\n", "%s=\"%s\"\n"}) {
        SCOPED_TRACE(szFormat);
        WriteFile(kSmbConf, kBefore, 0644);
        SetLogLevel("3", szFormat);
        EXPECT_EQ(ReadFile(kSmbConf), kBefore);
    }
}

// A section named twice, a commented value the format cannot hold (its
// leading blank): the second section gets the key once, and rewrites add
// nothing after that.
TEST(FileCommentKeys, RepeatedSectionStopsGrowing)
{
    for (const char *szFormat : {"%s=%s\n", "\t%s=%s\n", "%s=\"%s\"\n"}) {
        SCOPED_TRACE(szFormat);
        WriteFile(kConf, "[a]\n# k=\" x\"\n[a]\n", 0644);
        std::string first;
        for (int i = 1; i <= 5; i++) {
            OLIBSZHASH *psh = OLIBCSzHashAlloc(512);
            ASSERT_EQ(OLIBCFileGetSection(kConf, "a", &psh), 1);
            EXPECT_STREQ(OLIBCSzHashGetValue(psh, "# k"), " x");
            EXPECT_EQ(OLIBCFileSetSection(kConf, "a", nullptr, psh, szFormat), 1) << OLIBCErrGet();
            OLIBCSzHashFree(psh);
            const std::string conf = ReadFile(kConf);
            SCOPED_TRACE(conf);
            EXPECT_EQ(LinesOfKey(conf, "# k"), 2);
            if (i == 1) {
                first = conf;
            }
            EXPECT_EQ(conf, first);
        }
    }
}

// Without a file to copy from, a key shaped as a comment is a line like any
// other: the section reader gives it back as itself.
TEST(FileCommentKeys, SectionWithACommentKeyIsWrittenAndReadBack)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(512);
    OLIBCSzHashSetValue(&psh, "# log level", "3");
    char *szOut = nullptr;
    size_t cbOut = 0;
    FILE *fp = open_memstream(&szOut, &cbOut);
    EXPECT_EQ(OLIBCSzHash2File(fp, "a", psh, "\t%s=%s\n"), 0);
    fclose(fp);
    EXPECT_EQ(std::string(szOut, cbOut), "[a]\n\t# log level=3\n");
    free(szOut);

    WriteFile(kConf, "[b]\nx=1\n", 0644);
    EXPECT_EQ(OLIBCFileAddSection(kConf, "a", psh, "%s=%s\n"), 1);
    EXPECT_EQ(ReadFile(kConf), "[b]\nx=1\n[a]\n# log level=3\n");
    EXPECT_EQ(Value(kConf, "a", "# log level"), "3");
    OLIBCSzHashFree(psh);
}

// Pairs read with both key-value readers, one value changed, written back:
// the comment lines stand as they were, once.
TEST(FileCommentKeys, KeyValueRoundTripKeepsTheCommentLines)
{
    const char kBefore[] = "hostname=nas\n #indented=comment\n;col0=comment\nrun=yes\n";
    const char kAfter[] = "hostname=\"nas\"\n #indented=comment\n;col0=comment\nrun=\"no\"\n";
    const std::vector<std::pair<const char *, std::function<int(OLIBSZHASH **)>>> readers = {
        {"GetPair", [](OLIBSZHASH **ppsh) { return OLIBCFileGetPair(kConf, ppsh); }},
        {"GetKeys", [](OLIBSZHASH **ppsh) { return OLIBCFileGetKeys(kConf, nullptr, ppsh, "="); }},
    };
    for (const auto &r : readers) {
        SCOPED_TRACE(r.first);
        WriteFile(kConf, kBefore, 0644);
        for (int i = 0; i < 3; i++) {
            OLIBSZHASH *psh = OLIBCSzHashAlloc(512);
            ASSERT_EQ(r.second(&psh), 3);
            ASSERT_STREQ(OLIBCSzHashGetValue(psh, "#indented"), "comment");
            OLIBCSzHashSetValue(&psh, "run", "no");
            OLIBCErrSet(0);
            EXPECT_EQ(OLIBCFileSetKeys(kConf, psh, nullptr, "%s=\"%s\"\n"), 2) << OLIBCErrGet();
            EXPECT_EQ(ReadFile(kConf), kAfter);
            // What was found in the file leaves the hash.
            EXPECT_EQ(psh->nUsed, 0);
            OLIBCSzHashFree(psh);
        }
    }
}

// A key shaped as a comment that no line of the file reads as (a comment in
// the first column reads as none) would be a new line no reader gives back:
// refused, nothing written. One that stands in the file may also be in the
// remove hash: its line stays, as every comment line does.
TEST(FileCommentKeys, KeyValueCommentKeyMustStandInTheFile)
{
    const char kBefore[] = "#col0=x\n #indented=comment\nrun=yes\n";
    struct Case {
        const char *szSet;     // key set to "v" besides run=no
        const char *szRemove;  // key in the remove hash, or null
        int ret;
    } const cases[] = {
        {"#col0", nullptr, -1},    {"#other", nullptr, -1},      {"#indented", nullptr, 1},
        {"hostname", "#col0", -1}, {"hostname", "#indented", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.szSet) + " / " + (c.szRemove != nullptr ? c.szRemove : "-"));
        WriteFile(kConf, kBefore, 0644);
        OLIBSZHASH *pshSet = OLIBCSzHashAlloc(512);
        OLIBSZHASH *pshRemove = OLIBCSzHashAlloc(512);
        OLIBCSzHashSetValue(&pshSet, "run", "no");
        OLIBCSzHashSetValue(&pshSet, c.szSet, "v");
        if (c.szRemove != nullptr) {
            OLIBCSzHashSetValue(&pshRemove, c.szRemove, "");
        }
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileSetKeys(kConf, pshSet, pshRemove, nullptr), c.ret);
        if (c.ret < 0) {
            EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
            EXPECT_EQ(ReadFile(kConf), kBefore);
        } else {
            EXPECT_EQ(ReadFile(kConf),
                      std::string("#col0=x\n #indented=comment\nrun=no\n") + (c.ret == 2 ? "hostname=v\n" : ""));
        }
        OLIBCSzHashFree(pshSet);
        OLIBCSzHashFree(pshRemove);
    }
}

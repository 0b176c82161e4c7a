/*
 * Checks which keys the config-file writers accept: a key that the matching reader would not give
 * back unchanged is refused with 0x0D00, and the file stays as it was. Writers() wraps the writers
 * as functions of the key alone, so that one table of key shapes can run against them. The last
 * test puts a FIFO at the file's name and requires readers and writers to fail at once with
 * 0x0900. The tests share the path kConf, so each sets up its own starting state there.
 */
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "orva/base.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

namespace {

const char kConf[] = "/etc/shape.conf";
// A file both kinds of writer may take: pairs, then a section.
const char kBefore[] = "hostname=nas\nrun=yes\n[a]\nx=1\n";

// The caller frees the result. The setter gets the address of psh and so may change it; the
// pointer to return is the one left after the last set.
OLIBSZHASH *Hash(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(512);
    for (const auto &p : pairs) {
        OLIBCSzHashSetValue(&psh, p.first, p.second);
    }
    return psh;
}

// Every writer that takes a key, given that key: its result.
struct Writer {
    const char *szName;
    // True when the key goes into a section, where a leading "[" matters; shapes marked
    // fSectionOnly are tried on these writers alone.
    bool fSectioned;
    std::function<int(const char *)> call;
    // Takes a key shaped as a comment: the section reader reads comment
    // lines as pairs.
    bool fCommentKeys = false;
};

// Frees the hash once call returns, so call must not keep the pointer. Calls can be nested when a
// writer needs two hashes at once.
int WithHash(std::initializer_list<std::pair<const char *, const char *>> pairs,
             const std::function<int(OLIBSZHASH *)> &call)
{
    OLIBSZHASH *psh = Hash(pairs);
    const int ret = call(psh);
    OLIBCSzHashFree(psh);
    return ret;
}

// A reader into a hash of its own.
int Reading(const std::function<int(OLIBSZHASH **)> &call)
{
    // Passed by address, so what is freed below is whatever pointer the reader left here.
    OLIBSZHASH *psh = OLIBCSzHashAlloc(512);
    const int ret = call(&psh);
    OLIBCSzHashFree(psh);
    return ret;
}

// Where a writer takes several keys, the key under test goes in beside a valid change, so a
// refusal has to hold back the valid one too. SetSectionValue leaves fCommentKeys false although
// it is sectioned: it must refuse "#run", which AddSection and SetSection are not asked to refuse.
const std::vector<Writer> &Writers()
{
    static const std::vector<Writer> writers = {
        {"SetKeyValue", false, [](const char *k) { return OLIBCFileSetKeyValue(kConf, k, "v", nullptr); }},
        {"SetKeyValues", false,
         [](const char *k) {
             // The valid pair comes first: a writer that checked keys only as it reached them
             // could already have changed run to "no" when it met the bad one.
             const char *const keys[] = {"run", k};
             const char *const values[] = {"no", "v"};
             return OLIBCFileSetKeyValues(kConf, keys, values, 2, "%s=\"%s\"\n");
         }},
        {"SetKeys", false,
         [](const char *k) {
             return WithHash({{"run", "no"}, {k, "v"}},
                             [](OLIBSZHASH *psh) { return OLIBCFileSetKeys(kConf, psh, nullptr, nullptr); });
         }},
        {"SetKeys remove", false,
         [](const char *k) {
             // The set hash holds only a valid pair, so the refusal can come only from the key in
             // the remove hash.
             return WithHash({{k, ""}}, [](OLIBSZHASH *pshRemove) {
                 return WithHash({{"run", "no"}}, [pshRemove](OLIBSZHASH *psh) {
                     return OLIBCFileSetKeys(kConf, psh, pshRemove, nullptr);
                 });
             });
         }},
        {"RemoveKey", false, [](const char *k) { return OLIBCFileRemoveKey(kConf, k); }},
        {"AddSection", true,
         [](const char *k) {
             // The file has no section "c"; a refused key must not leave even a bare header
             // behind.
             return WithHash({{k, "v"}}, [](OLIBSZHASH *psh) { return OLIBCFileAddSection(kConf, "c", psh, nullptr); });
         },
         true},
        {"SetSection", true,
         [](const char *k) {
             return WithHash({{"x", "2"}, {k, "v"}}, [](OLIBSZHASH *psh) {
                 return OLIBCFileSetSection(kConf, "a", nullptr, psh, "\t%s=%s\n");
             });
         },
         true},
        {"SetSectionValue", true,
         [](const char *k) { return OLIBCFileSetSectionValue(kConf, "a", k, "v", "%s=%s\n"); }},
    };
    return writers;
}

}  // namespace

TEST(FileKeyShape, KeysThatDoNotReadBackAreRefused)
{
    // Written with the value v, "a=b" becomes the line a=b=v, which a split at the first "=" reads
    // as key a. "run\nadmin" would become two lines, and outer blanks or a surrounding pair of
    // quotes would be lost in reading. "#a=b" and "# run " carry no fComment mark: they fail for
    // their "=" or trailing blank even where comment keys are taken.
    struct Shape {
        const char *szKey;
        bool fSectionOnly;      // reads back from a file of pairs, not from a section
        bool fComment = false;  // reads back from a section, not from a file of pairs
    } const shapes[] = {
        {"", false},           {"=", false},          {"a=b", false},     {"runtelnet=\"yes\" #", false},
        {"#run", false, true}, {";run", false, true}, {" run", false},    {"run ", false},
        {"\trun", false},      {"run\t", false},      {"\"run\"", false}, {"run\nadmin", false},
        {"run\r", false},      {"a\rb", false},       {"[a]", true},      {"[b", true},
        {"#a=b", false},       {"# run ", false},     {";\r", false},
    };
    for (const Writer &w : Writers()) {
        for (const Shape &s : shapes) {
            // Leaves out the pairings where the key is readable. "[a]" is skipped for SetKeyValue
            // but tried on SetSection; "#run" is skipped for SetSection but tried on SetKeyValue
            // and SetSectionValue.
            if ((s.fSectionOnly && !w.fSectioned) || (s.fComment && w.fCommentKeys)) {
                continue;
            }
            SCOPED_TRACE(std::string(w.szName) + " key [" + s.szKey + "]");
            // Written anew for each pairing, so that a change one writer let through cannot
            // disturb the next check.
            WriteFile(kConf, kBefore, 0640, 7, 8);
            OLIBCErrSet(0);
            EXPECT_EQ(w.call(s.szKey), -1);
            EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
            EXPECT_EQ(ReadFile(kConf), kBefore);
        }
    }
}

TEST(FileKeyShape, StreamWriterRefusesThemBeforeWritingAnything)
{
    for (const char *szKey : {"", "a=b", "#a=b", " a", "[a", "# a "}) {
        SCOPED_TRACE(szKey);
        char *szOut = nullptr;
        size_t cbOut = 0;
        FILE *fp = open_memstream(&szOut, &cbOut);
        // The valid pair x=1 shares the hash, so an empty stream shows that all keys are checked
        // before the header or any pair goes out.
        OLIBSZHASH *psh = Hash({{"x", "1"}, {szKey, "v"}});
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCSzHash2File(fp, "a", psh, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        // The buffer and its size are dependable only after a flush or close, so the stream is
        // closed before they are read; the buffer is then freed separately.
        fclose(fp);
        EXPECT_EQ(std::string(szOut, cbOut), "");
        free(szOut);
        OLIBCSzHashFree(psh);
    }
}

// Keys of odd but readable shapes are written and read back as themselves,
// and a second write replaces the line instead of adding one.
TEST(FileKeyShape, KeysThatReadBackStillWork)
{
    // A quote on one side only, or a lone one, is no surrounding pair and stays part of the key,
    // unlike the refused "\"run\"". "#" and ";" make a comment only at the start, so "r#n" and
    // "x;" are plain keys.
    for (const char *szKey : {"run", "a b", "a\tb", "\"run", "run\"", "a\"b", "r#n", "x;", "[kv", "\"", "a[b]"}) {
        SCOPED_TRACE(std::string("key [") + szKey + "]");
        WriteFile(kConf, "hostname=nas\n");
        EXPECT_EQ(OLIBCFileSetKeyValue(kConf, szKey, "1", "%s=\"%s\"\n"), 1);
        EXPECT_EQ(OLIBCFileSetKeyValue(kConf, szKey, "2", "%s=\"%s\"\n"), 1);
        EXPECT_EQ(ReadFile(kConf), std::string("hostname=nas\n") + szKey + "=\"2\"\n");
        char szValue[16] = "";
        EXPECT_EQ(OLIBCFileGetKeyValue(kConf, szKey, szValue, sizeof(szValue), 0), 2);
        EXPECT_STREQ(szValue, "2");
        EXPECT_EQ(OLIBCFileRemoveKey(kConf, szKey), 1);
        EXPECT_EQ(ReadFile(kConf), "hostname=nas\n");
        // "[kv" reads back from a file of pairs, but a section writer refuses it. "a[b]" goes on,
        // since only a leading bracket counts.
        if (szKey[0] == '[') {
            continue;
        }
        OLIBSZHASH *psh = Hash({{szKey, "3"}});
        // Success is 1 here, but 0 from the one-value setter and getter below.
        EXPECT_EQ(OLIBCFileAddSection(kConf, "s", psh, "\t%s=%s\n"), 1);
        EXPECT_EQ(OLIBCFileSetSectionValue(kConf, "s", szKey, "4", "\t%s=%s\n"), 0);
        char szSection[16] = "";
        EXPECT_EQ(OLIBCFileGetSectionValue(kConf, "s", szKey, szSection, sizeof(szSection)), 0);
        EXPECT_STREQ(szSection, "4");
        OLIBCSzHashFree(psh);
    }
}

// The section reader takes a comment line with "=" for a pair; setting a
// value keeps that line once, not once more each call.
TEST(FileKeyShape, SectionCommentIsNotWrittenBackAsAPair)
{
    WriteFile(kConf, "[a]\n#note=keep\nx=1\n[b]\ny=2\n");
    // The second call works on what the first one wrote, so a comment line added per call would
    // pile up.
    EXPECT_EQ(OLIBCFileSetSectionValue(kConf, "a", "x", "2", "%s=%s\n"), 0);
    EXPECT_EQ(OLIBCFileSetSectionValue(kConf, "a", "x", "3", "%s=%s\n"), 0);
    // The written pair now stands right under the header, ahead of the comment line it used to
    // follow; section b is untouched.
    EXPECT_EQ(ReadFile(kConf), "[a]\nx=3\n#note=keep\n[b]\ny=2\n");
}

// A FIFO at the name (nobody writes it) is refused at once, not waited on.
TEST(FileKeyShape, FifoAtTheNameIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang here. Each entry returns the call's own result, where -1 means failure.
    const std::vector<std::pair<const char *, std::function<int()>>> calls = {
        {"SetKeyValue", [] { return OLIBCFileSetKeyValue(kConf, "a", "1", nullptr); }},
        {"SetKeyValues",
         [] {
             const char *const keys[] = {"a"};
             const char *const values[] = {"1"};
             return OLIBCFileSetKeyValues(kConf, keys, values, 1, nullptr);
         }},
        {"SetKeys",
         [] {
             return WithHash({{"a", "1"}},
                             [](OLIBSZHASH *psh) { return OLIBCFileSetKeys(kConf, psh, nullptr, nullptr); });
         }},
        {"SetLine", [] { return OLIBCFileSetLine(kConf, "a", "b", 0); }},
        {"RemoveKey", [] { return OLIBCFileRemoveKey(kConf, "a"); }},
        {"RemoveLine", [] { return OLIBCFileRemoveLine(kConf, "a"); }},
        {"ReplaceSubStr", [] { return OLIBCFileReplaceSubStr(kConf, "a", "b"); }},
        {"RemoveSection", [] { return OLIBCFileRemoveSection(kConf, "a"); }},
        {"SetSection",
         [] {
             return WithHash({{"a", "1"}},
                             [](OLIBSZHASH *psh) { return OLIBCFileSetSection(kConf, "a", nullptr, psh, nullptr); });
         }},
        {"GetKeyValue",
         [] {
             char szValue[8];
             return OLIBCFileGetKeyValue(kConf, "a", szValue, sizeof(szValue), 0);
         }},
        {"GetKeys",
         [] { return Reading([](OLIBSZHASH **ppsh) { return OLIBCFileGetKeys(kConf, nullptr, ppsh, "="); }); }},
        {"GetPair", [] { return Reading([](OLIBSZHASH **ppsh) { return OLIBCFileGetPair(kConf, ppsh); }); }},
        {"GetSection", [] { return Reading([](OLIBSZHASH **ppsh) { return OLIBCFileGetSection(kConf, "a", ppsh); }); }},
        {"EnumSection",
         [] {
             OLIBSZLIST *psl = OLIBCSzListAlloc(512);
             const int ret = OLIBCFileEnumSection(kConf, &psl);
             OLIBCSzListFree(psl);
             return ret;
         }},
        {"GetLine",
         [] {
             char szLine[8];
             return OLIBCFileGetLine(kConf, "a", szLine, sizeof(szLine), 0);
         }},
        {"ReadLines",
         [] {
             OLIBSZLIST *psl = OLIBCSzListAlloc(512);
             const int ret = OLIBCFileReadLines(kConf, &psl);
             OLIBCSzListFree(psl);
             return ret;
         }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.first);
        Planted planted(kConf, Plant::kFifo);
        int result = 0;
        // The callback folds two facts into one number: the error code if the call returned -1, or
        // -1 if it returned anything else. A result of 0x0900 therefore proves both the failure
        // and its reason. It is looked at only when the call came back within the limit.
        const ::testing::AssertionResult returned = ReturnsWithin(
            5, [&c] { return c.second() == -1 ? static_cast<int>(OLIBCErrGet()) : -1; }, &result);
        EXPECT_TRUE(returned);
        if (returned) {
            EXPECT_EQ(result, 0x0900);
        }
        // Refusing also means leaving the name alone: a writer that put a regular file in the
        // FIFO's place would fail here.
        EXPECT_TRUE(planted.Kept());
    }
}

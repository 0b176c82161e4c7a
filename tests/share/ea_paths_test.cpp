/*
 * Checks the pure path functions behind the attribute data: building stream, folder and side-file
 * paths, shortening long names and recognising hidden folder names. The tables pair inputs with
 * exact results, including the sizes just at and just past each limit. Failing calls must set the
 * expected error code and leave the caller's buffer alone, which is checked by filling it with a
 * known byte first.
 */
#include <errno.h>
#include <string.h>

#include <string>

#include "orva/ea.h"
#include "orva/error.h"
#include "sandbox/harness.h"

namespace {

// Larger than the 4095-byte path limit, so a row at that limit fails because of the limit and not
// for lack of room.
const size_t kBuf = 8192;

// A failure must leave every byte of the caller's buffer as it was.
void ExpectUntouched(const char *buf)
{
    for (size_t i = 0; i < kBuf; ++i) {
        // Without the cast a signed char would hold 0xA5 as -91 and never compare equal.
        if ((unsigned char)buf[i] != 0xA5) {
            ADD_FAILURE() << "buffer changed at " << i;
            return;
        }
    }
}

}  // namespace

TEST(EAPaths, StreamAndFolderPaths)
{
    // With a stream name, mode 1 joins it to the file name by "@" and mode 0 puts it inside the
    // per-file folder. Without one, mode 1 gives "@eaDir" itself and mode 0 the per-file folder. A
    // trailing slash is dropped, and a relative path stays relative.
    struct Case {
        int mode;
        const char *szPath;
        const char *szStream;  // nullptr: folder path
        const char *szWant;
    } const cases[] = {
        {1, "/vol/share/dir/a.txt", "OrvaEAStream", "/vol/share/dir/@eaDir/a.txt@OrvaEAStream"},
        {0, "/vol/share/dir/a.txt", "OrvaEAStream", "/vol/share/dir/@eaDir/a.txt/OrvaEAStream"},
        {1, "/vol/share/dir/a.txt/", "OrvaEAStream", "/vol/share/dir/@eaDir/a.txt@OrvaEAStream"},
        {0, "/vol/share/dir/a.txt/", "OrvaEAStream", "/vol/share/dir/@eaDir/a.txt/OrvaEAStream"},
        {1, "x", "S", "@eaDir/x@S"},
        {0, "x", "S", "@eaDir/x/S"},
        {1, "/x", "S", "/@eaDir/x@S"},
        {0, "/x", nullptr, "/@eaDir/x"},
        {1, "/x", nullptr, "/@eaDir"},
        {1, "x", nullptr, "@eaDir"},
        {0, "x/", nullptr, "@eaDir/x"},
        {1, "/vol/share/dir/a.txt/", nullptr, "/vol/share/dir/@eaDir"},
    };
    for (const Case &c : cases) {
        char buf[256];
        int rc = c.szStream ? EAPath(c.mode, c.szPath, c.szStream, buf, sizeof(buf))
                            : ORVAEADirPath(c.mode, c.szPath, buf, sizeof(buf));
        ASSERT_EQ(rc, 0) << c.szPath;
        EXPECT_STREQ(buf, c.szWant) << c.mode << " " << c.szPath;
    }
}

TEST(EAPaths, LimitsAndBadArgumentsLeaveTheBuffer)
{
    std::string p10 = "/d/abcdefg";  // 10 bytes; folder path 17 bytes, stream path (S) 19 bytes
    std::string pLong = "/" + std::string(4087, 'd');  // 4088 + 7 = 4095: the longest folder path
    // Sizes count the NUL: p10's folder path has 17 bytes, so 18 fits and 17 does not. In "stream
    // long name no room" the unshortened path has 1 + 300 + 7 + 2 = 310 bytes and fails at size
    // 300, although the shortened one would have only 252. "side 253" makes a 255-byte name with
    // its "._"; "side 254" would make 256.
    struct Case {
        const char *szWhat;
        int which;  // 0 dir path mode 0, 1 stream path mode 1, 2 side file
        std::string path;
        int size;
        int rc;
        uint32_t err;
        // -1 means errno is not checked for that row.
        int errnoWant;
    } const cases[] = {
        {"dir fits", 0, p10, 18, 0, 0, 0},
        {"dir no room for NUL", 0, p10, 17, -1, 0xC300, ENAMETOOLONG},
        {"dir at 4095", 0, pLong, 8192, 0, 0, 0},
        {"dir above 4095", 0, pLong + "d", 8192, -1, 0xC300, ENAMETOOLONG},
        {"dir empty", 0, "", 100, -1, 0x0D00, ENOENT},
        {"stream fits", 1, p10, 20, 0, 0, 0},
        {"stream no room", 1, p10, 19, -1, 0xC300, ENAMETOOLONG},
        {"stream at 4095", 1, "/" + std::string(4085, 'd'), 8192, 0, 0, 0},
        {"stream above 4095", 1, "/" + std::string(4086, 'd'), 8192, -1, 0xC300, ENAMETOOLONG},
        // The limit is taken on the unshortened name: 300 bytes pass and are cut.
        {"stream 300-byte name", 1, "/" + std::string(300, 'b'), 8192, 0, 0, 0},
        {"stream long name no room", 1, "/" + std::string(300, 'b'), 300, -1, 0xC300, ENAMETOOLONG},
        {"side 253", 2, "/d/" + std::string(253, 'n'), 8192, 0, 0, 0},
        {"side 254", 2, "/d/" + std::string(254, 'n'), 8192, -1, 0xC300, ENAMETOOLONG},
        {"side size 0", 2, "/d/a", 0, -1, 0x0D00, -1},
        {"side no room", 2, "/d/a", 6, -1, 0xC300, ENAMETOOLONG},
    };
    for (const Case &c : cases) {
        static char buf[kBuf];
        memset(buf, 0xA5, sizeof(buf));
        OLIBCErrSet(0);
        errno = 0;
        // c.size is often smaller than the real array, so a write past the stated size stays in
        // memory the test owns and a failing row can detect it.
        int rc = c.which == 0   ? ORVAEADirPath(0, c.path.c_str(), buf, c.size)
                 : c.which == 1 ? EAPath(1, c.path.c_str(), "S", buf, c.size)
                                : ORVAEAADPath(c.path.c_str(), buf, c.size);
        ASSERT_EQ(rc, c.rc) << c.szWhat;
        if (rc == 0) {
            EXPECT_LT(strlen(buf), (size_t)c.size) << c.szWhat;
            continue;
        }
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szWhat;
        if (c.errnoWant >= 0) {
            EXPECT_EQ(errno, c.errnoWant) << c.szWhat;
        }
        ExpectUntouched(buf);
    }
    char buf[kBuf];
    memset(buf, 0xA5, sizeof(buf));
    EXPECT_EQ(EAPath(1, nullptr, "S", buf, 100), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(EAPath(1, "/a", nullptr, buf, 100), -1);
    EXPECT_EQ(ORVAEADirPath(1, nullptr, buf, 100), -1);
    EXPECT_EQ(ORVAEAADPath(nullptr, buf, 100), -1);
    ExpectUntouched(buf);
}

TEST(EAPaths, ShortensLongNames)
{
    std::string b300(300, 'b');
    std::string b241m = std::string(241, 'b') + "m";
    // Longer names come down to 242 bytes, which with the 13 bytes of "@OrvaEAStream" makes 255. A
    // character computed from the cut part replaces it, and different tails can give the same one.
    // A dot with five letters survives as the ending (235 + 1 + 6 = 242); with six letters it is
    // cut like the rest.
    struct Case {
        std::string name;
        std::string want;
    } const cases[] = {
        {std::string(238, 'a') + ".jpeg", std::string(236, 'a') + "o.jpeg"},
        {b300, b241m},
        // Same tail sum ('c' + 'a' = 'b' + 'b'): the same short name.
        {std::string(241, 'b') + "ca" + std::string(57, 'b'), b241m},
        {std::string(242, 'q'), std::string(242, 'q')},
        {std::string(294, 'b') + ".abcde", std::string(235, 'b') + "z.abcde"},
        {std::string(293, 'b') + ".abcdef", std::string(241, 'b') + "+"},
    };
    for (const Case &c : cases) {
        std::string s = "/vol/s/" + c.name;
        // EAShortenName edits its argument in place, so it needs a writable, NUL-terminated copy.
        std::vector<char> v(s.begin(), s.end());
        v.push_back('\0');
        EAShortenName(v.data());
        EXPECT_EQ(std::string(v.data()), "/vol/s/" + c.want) << c.name.size();
        char buf[512];
        // Takes the full name, as EAPath does the shortening itself.
        ASSERT_EQ(EAPath(1, s.c_str(), "OrvaEAStream", buf, sizeof(buf)), 0);
        EXPECT_EQ(std::string(buf), "/vol/s/@eaDir/" + c.want + "@OrvaEAStream");
    }
}

TEST(EAPaths, HiddenNames)
{
    // A path starting with "/" is judged by its last component, any other string as a whole, so
    // "a/@eaDir" gives 0. Case is ignored, but the name must match completely.
    struct Case {
        const char *szName;
        int want;
    } const cases[] = {
        {"@eaDir", 1}, {"@EADIR", 1}, {"@Tmp", 1}, {".OrvatechWorkingDirectory", 1}, {"/vol/share/@tmp/", 1},
        {"/vol/share/@eaDir", 1}, {"eaDir", 0}, {"x@eaDir", 0}, {"@eaDirx", 0}, {"a/@eaDir", 0}, {"/vol/a", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAEAIsHiddenDir(c.szName), c.want) << c.szName;
        if (c.szName[0] != '/') {
            EXPECT_EQ(ORVAEAIsHiddenEntry(c.szName), c.want) << c.szName;
        }
    }
    EXPECT_EQ(ORVAEAIsHiddenDir(nullptr), -1);
    EXPECT_EQ(ORVAEAIsHiddenEntry(nullptr), -1);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAEAIsHiddenDir("/"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x9A00u);
    // Answered without comparing: no allocation happens.
    int id = orvatest::FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM, 0);
    EXPECT_EQ(ORVAEAIsHiddenEntry("x"), 0);
    EXPECT_EQ(orvatest::FaultHits(id), 0u);
    // The call for "x" used no allocation, so the failure set up above is still waiting and hits
    // this one. The answer is then -1, which callers must keep apart from 0, "not hidden".
    EXPECT_EQ(ORVAEAIsHiddenDir("@eaDir"), -1);  // the copy cannot be taken
    orvatest::FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);

    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    ASSERT_NE(psl, nullptr);
    ASSERT_EQ(OLIBCSzListPush(&psl, "first"), 0);
    ASSERT_EQ(ORVAEAHiddenDirList(&psl), 0);
    // One entry pushed beforehand plus three names: the call appends and keeps what the list held.
    ASSERT_EQ(psl->nItem, 4);
    EXPECT_STREQ(OLIBCSzListGet(psl, 1), "@eaDir");
    EXPECT_STREQ(OLIBCSzListGet(psl, 2), "@tmp");
    EXPECT_STREQ(OLIBCSzListGet(psl, 3), ".OrvatechWorkingDirectory");
    OLIBCSzListFree(psl);
    EXPECT_EQ(ORVAEAHiddenDirList(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

/*
 * Takes a share record through its two forms: ORVAShareAlloc copies a source into one block,
 * ORVAShareDBPack turns the block into the database value, and ORVAShareDBUnPack rebuilds a record
 * from it. In both forms the strings lie behind a fixed head. Unpacking gets the address of the
 * caller's pointer and keeps a block that is large enough, so one pointer can take many records
 * and is freed once. Records and values alike go back through ORVAShareFree.
 */
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "orva/error.h"
#include "orva/share.h"

namespace {

// Builds a source for ORVAShareAlloc whose strings stay the caller's, so it must not go to
// ORVAShareFree. Comment and lists stay null, which is accepted and stored as empty; a null name
// or path is refused.
ORVASHARE Stack(const char *szName, const char *szPath)
{
    ORVASHARE s = {};
    s.szName = const_cast<char *>(szName);
    s.szPath = const_cast<char *>(szPath);
    s.fType = 2;
    s.browseable = 1;
    s.cbEncKey = 32;
    return s;
}

// Takes a length because packed bytes hold NULs, at which a C string would end.
std::string Bytes(const void *p, size_t cb)
{
    return std::string(static_cast<const char *>(p), cb);
}

// "pub" at "/v1/p", everything else empty: 56 + 4 + 6 bytes.
const unsigned char kPacked[] = {
    0, 0, 0, 0,                                  // always 0
    0, 0, 0, 58,                                 // name (offsets count from byte 4)
    0, 0, 0, 61,                                 // comment: the area's last byte
    0, 0, 0, 52,                                 // path, lowest
    0, 0, 0, 61, 0, 0, 0, 61, 0, 0, 0, 61,       // the three lists
    0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 4,          // fType, browseable, FTP bits
    0, 0, 1, 0x40,                               // status
    0, 0, 0, 66,                                 // the value's length
    0, 0, 0, 62,                                 // 52 + string bytes
    0, 0, 0, 32,                                 // key length
    '/', 'v', '1', '/', 'p', 0, 'p', 'u', 'b', 0,
};

}  // namespace

TEST(ShareRecord, PacksTheFixtureByteForByte)
{
    ORVASHARE src = Stack("pub", "/v1/p");
    src.szComment = const_cast<char *>("");
    src.ftpDisable = 4;
    src.status = 0x140;
    ORVASHARE *pShare = ORVAShareAlloc(&src);
    ASSERT_NE(pShare, nullptr);
    // The name ends at the block's last byte; empty fields point there.
    const char *pEnd = reinterpret_cast<const char *>(pShare) + pShare->cbCapacity;
    // The 10 string bytes are "/v1/p" and "pub" with their NULs, 6 and 4. Comment and lists add
    // none, as they share the final NUL.
    EXPECT_EQ(pShare->cbCapacity, sizeof(ORVASHARE) + 10);
    EXPECT_EQ(pShare->cbLength, pShare->cbCapacity);
    EXPECT_EQ(pShare->szName + 4, pEnd);
    EXPECT_EQ(pShare->szReadList, pEnd - 1);
    void *pValue = ORVAShareDBPack(pShare);
    ASSERT_NE(pValue, nullptr);
    EXPECT_EQ(Bytes(pValue, sizeof(kPacked)), Bytes(kPacked, sizeof(kPacked)));

    // A record in a larger reused block packs like its compact copy.
    ORVASHARE big = Stack("a-much-longer-name", "/volume1/a/very/long/path");
    big.szComment = const_cast<char *>("a comment that takes room");
    ORVASHARE *pReused = ORVAShareAlloc(&big);
    void *pBig = ORVAShareDBPack(pReused);
    // Name, path and comment take 19, 26 and 26 bytes with their NULs, 127 with the head. The 10
    // string bytes of "pub" are then unpacked over them.
    ASSERT_EQ(ORVAShareDBUnPack(pBig, 56 + 19 + 26 + 26, &pReused), 0);
    ASSERT_EQ(ORVAShareDBUnPack(pValue, sizeof(kPacked), &pReused), 0);
    EXPECT_GT(pReused->cbCapacity, pReused->cbLength);
    EXPECT_STREQ(pReused->szName, "pub");
    EXPECT_STREQ(pReused->szComment, "");
    EXPECT_STREQ(pReused->szInvalidUsers, "");
    EXPECT_EQ(pReused->status, 0x140u);
    void *pRepacked = ORVAShareDBPack(pReused);
    EXPECT_EQ(Bytes(pRepacked, sizeof(kPacked)), Bytes(kPacked, sizeof(kPacked)));
    for (void *p : {static_cast<void *>(pShare), pValue, pBig, static_cast<void *>(pReused), pRepacked}) {
        ORVAShareFree(p);
    }
}

TEST(ShareRecord, AllocRefusals)
{
    struct Case {
        const char *szWhat;
        ORVASHARE src;
        bool fNull;
        uint32_t code;
    };
    // Spoils one field of a filled-in record, so that the code seen belongs to that field.
    auto with = [](auto f) {
        ORVASHARE s = Stack("public", "/volume1/public");
        f(s);
        return s;
    };
    // Line breaks are refused because the fields become lines of smb.conf: the comment "x\n[evil]"
    // would begin a section of its own there. A bad name and a relative path have their own codes;
    // the other cases share 0x0D00, which is why the code is cleared before each.
    const Case cases[] = {
        {"null source", {}, true, 0x0D00},
        {"null name", with([](ORVASHARE &s) { s.szName = nullptr; }), false, 0x0D00},
        {"null path", with([](ORVASHARE &s) { s.szPath = nullptr; }), false, 0x0D00},
        {"negative fType", with([](ORVASHARE &s) { s.fType = -1; }), false, 0x0D00},
        {"negative browseable", with([](ORVASHARE &s) { s.browseable = -1; }), false, 0x0D00},
        {"negative ftp bits", with([](ORVASHARE &s) { s.ftpDisable = -4; }), false, 0x0D00},
        {"LF in comment", with([](ORVASHARE &s) { s.szComment = const_cast<char *>("x\n[evil]"); }), false, 0x0D00},
        {"CR in path", with([](ORVASHARE &s) { s.szPath = const_cast<char *>("/volume1/p\r"); }), false, 0x0D00},
        {"LF in read list", with([](ORVASHARE &s) { s.szReadList = const_cast<char *>("bob\nguest ok=yes"); }), false,
         0x0D00},
        {"LF in invalid users", with([](ORVASHARE &s) { s.szInvalidUsers = const_cast<char *>("a\n"); }), false,
         0x0D00},
        {"bad name", with([](ORVASHARE &s) { s.szName = const_cast<char *>("a/b"); }), false, 0x1200},
        {"relative path", with([](ORVASHARE &s) { s.szPath = const_cast<char *>("volume1/p"); }), false, 0x9A00},
    };
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareAlloc(c.fNull ? nullptr : &c.src), nullptr) << c.szWhat;
        EXPECT_EQ(OLIBCErrGet(), c.code) << c.szWhat;
    }
}

TEST(ShareRecord, UnpackGrowsAndKeepsOneBlock)
{
    ORVASHARE small = Stack("s", "/v");
    ORVASHARE large = Stack("large", "/volume1/large");
    large.szComment = const_cast<char *>("comment");
    large.szWriteList = const_cast<char *>("alice,bob");
    ORVASHARE *pSmall = ORVAShareAlloc(&small);
    ORVASHARE *pLarge = ORVAShareAlloc(&large);
    void *pSmallValue = ORVAShareDBPack(pSmall);
    void *pLargeValue = ORVAShareDBPack(pLarge);
    // Behind the head of 56 bytes the small record has "s" and "/v", 61 bytes in all; the large
    // one has name, comment, path and write list, 39 string bytes and 95 in all.
    const size_t cbSmall = 56 + 2 + 3;
    const size_t cbLarge = 56 + 6 + 8 + 15 + 10;
    ORVASHARE *pShare = nullptr;
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(ORVAShareDBUnPack(pSmallValue, cbSmall, &pShare), 0);
        // Copied out before the next unpack, which may replace the block and so invalidate
        // pointers into the old one.
        const uint32_t cbKept = pShare->cbCapacity;
        EXPECT_STREQ(pShare->szName, "s");
        ASSERT_EQ(ORVAShareDBUnPack(pLargeValue, cbLarge, &pShare), 0);
        EXPECT_GE(pShare->cbCapacity, sizeof(ORVASHARE) + 39);
        EXPECT_GE(pShare->cbCapacity, cbKept);
        EXPECT_STREQ(pShare->szWriteList, "alice,bob");
        EXPECT_STREQ(pShare->szComment, "comment");
        const uint32_t cbGrown = pShare->cbCapacity;
        ASSERT_EQ(ORVAShareDBUnPack(pSmallValue, cbSmall, &pShare), 0);
        EXPECT_EQ(pShare->cbCapacity, cbGrown);  // a smaller record keeps the block
        EXPECT_STREQ(pShare->szPath, "/v");
    }
    ORVAShareFree(pShare);  // one free after the loop: ASan finds any leak
    for (void *p : {static_cast<void *>(pSmall), static_cast<void *>(pLarge), pSmallValue, pLargeValue}) {
        ORVAShareFree(p);
    }
}

TEST(ShareRecord, UnpackRefusesValuesThatDoNotHoldTogether)
{
    const std::string good(reinterpret_cast<const char *>(kPacked), sizeof(kPacked));
    // Changes one byte of the valid value. The words are big-endian, so 47, 51, 7 and 15 are the
    // low bytes of the value's length, the record length, the name offset and the path offset.
    auto patched = [&](size_t at, unsigned char v) {
        std::string s = good;
        s[at] = static_cast<char>(v);
        return s;
    };
    // Offsets and the record length count from byte 4. Name offset 62 thus means byte 66, one past
    // the end, and path offset 20 means byte 24, inside the head. Record length 63 would need 67
    // bytes where 66 exist, and 52 leaves no string bytes. The name lies last, so without the
    // final NUL it would run out of the value.
    struct Case {
        const char *szWhat;
        std::string value;
        size_t cb;
    } const cases[] = {
        {"shorter than its length word", good, sizeof(kPacked) - 1},
        {"header only", good.substr(0, 56), 56},
        {"length word too large", patched(47, 67), sizeof(kPacked)},
        {"record length beyond the value", patched(51, 63), sizeof(kPacked)},
        {"record length inside the header", patched(51, 52), sizeof(kPacked)},
        {"offset outside", patched(7, 62), sizeof(kPacked)},
        {"offset in the header", patched(15, 20), sizeof(kPacked)},
        {"no NUL", patched(sizeof(kPacked) - 1, 'x'), sizeof(kPacked)},
    };
    for (const Case &c : cases) {
        ORVASHARE *pShare = nullptr;
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareDBUnPack(c.value.data(), c.cb, &pShare), -1) << c.szWhat;
        EXPECT_EQ(OLIBCErrGet(), 0x0A00u) << c.szWhat;
        EXPECT_EQ(pShare, nullptr) << c.szWhat;
    }
    ORVASHARE *pShare = nullptr;
    // A null value is an argument error, 0x0D00, and not a damaged record, 0x0A00.
    EXPECT_EQ(ORVAShareDBUnPack(nullptr, 66, &pShare), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

/*
 * Pins down the string list by its results and by the exact layout of its block: header and item
 * pointers grow from the front, strings from the back, and cbFree counts the gap. Calls that may
 * need room take the address of the list pointer, since growth replaces the block and leaves old
 * item pointers stale. Sorting decides where later items go and which search is allowed. The last
 * groups join two lists and turn a list into a big-endian block of offsets and back, including
 * blocks that must be refused.
 */
#include <endian.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The tests compute cbFree from these two sizes, so the expected numbers follow the structure. The
// worked sums in the comments use 32 and 8 bytes.
constexpr int32_t kHdr = static_cast<int32_t>(sizeof(OLIBSZLIST));
constexpr int32_t kPtr = static_cast<int32_t>(sizeof(char *));

// Holes and stored empty strings both come out as "". A test that must tell them apart compares
// the item's address with pEmpty.
std::vector<std::string> Items(const OLIBSZLIST *psl)
{
    std::vector<std::string> v;
    for (int i = 0; i < psl->nItem; i++) {
        v.emplace_back(psl->item[i]);
    }
    return v;
}

// Pushes in the given order and sorts afterwards, so duplicates stay and the strings lie in the
// block in push order. The caller owns the result and frees it.
OLIBSZLIST *ListOf(const std::vector<std::string> &items, int mode = OLIB_LIST_SORT_NONE)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    for (const auto &s : items) {
        EXPECT_GE(OLIBCSzListPush(&psl, s.c_str()), 0);
    }
    OLIBCSzListSort(psl, mode);
    return psl;
}

// The block's own bookkeeping: cbFree is exactly the gap between the item
// array and the strings, and every item points into the string area.
void ExpectConsistent(const OLIBSZLIST *psl)
{
    const char *pBase = reinterpret_cast<const char *>(psl);
    // The last byte of the block is a terminator and also the target of each hole, so it has to
    // stay zero.
    EXPECT_EQ(psl->pEmpty, pBase + psl->cbTotal - 1);
    EXPECT_EQ(*psl->pEmpty, '\0');
    EXPECT_EQ(psl->cbFree, psl->pStrTop - reinterpret_cast<const char *>(&psl->item[psl->nItem]));
    for (int i = 0; i < psl->nItem; i++) {
        EXPECT_TRUE(psl->item[i] >= psl->pStrTop && psl->item[i] <= psl->pEmpty) << i;
    }
}

// Copies the four bytes before converting them, so the offset need not be aligned.
uint32_t Be32At(const void *p, size_t off)
{
    uint32_t v;
    memcpy(&v, static_cast<const char *>(p) + off, 4);
    return be32toh(v);
}

}  // namespace

// Requests below 512 are raised to 512; larger ones, such as 1000, are taken as they are.
TEST(SzList, AllocHasTheMinimumSize)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(100);
    ASSERT_NE(psl, nullptr);
    EXPECT_EQ(psl->cbTotal, 512);
    EXPECT_EQ(psl->cbFree, 512 - kHdr);
    EXPECT_EQ(psl->nItem, 0);
    EXPECT_EQ(psl->sortMode, 0);
    // One past the last byte, because the first string is placed at the end of the block and later
    // ones below it.
    EXPECT_EQ(psl->pStrTop, reinterpret_cast<char *>(psl) + 512);
    ExpectConsistent(psl);
    OLIBCSzListFree(psl);

    psl = OLIBCSzListAlloc(1000);
    EXPECT_EQ(psl->cbTotal, 1000);
    OLIBCSzListFree(psl);
    OLIBCSzListFree(nullptr);
}

TEST(SzList, AllocFailureRecordsNoMemory)
{
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    FaultClearAll();
    EXPECT_EQ(psl, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
}

TEST(SzList, PushCostsTheTextAndOnePointer)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    EXPECT_EQ(OLIBCSzListPush(&psl, "abc"), 0);
    // Three characters, the terminator and one item pointer: 12 bytes with 8-byte pointers.
    EXPECT_EQ(psl->cbFree, 512 - kHdr - (3 + 1 + kPtr));
    EXPECT_EQ(psl->pStrTop, reinterpret_cast<char *>(psl) + 512 - 4);
    // Moves the earlier item to index 1 by shifting its pointer; its text stays where it is.
    EXPECT_EQ(OLIBCSzListPushFront(&psl, "z"), 0);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"z", "abc"}));
    EXPECT_STREQ(OLIBCSzListGet(psl, 1), "abc");
    OLIBCSzListFree(psl);
}

TEST(SzList, PushingPastTheBlockDoublesIt)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(512);
    OLIBSZLIST *pslFirst = psl;
    std::vector<std::string> expected;
    for (int i = 0; i < 200; i++) {
        char sz[16];
        snprintf(sz, sizeof(sz), "item%06d", i);  // 10 characters
        expected.emplace_back(sz);
        ASSERT_EQ(OLIBCSzListPush(&psl, sz), i);
    }
    // The push replaced the block and updated psl, so the pointer saved before is stale and is
    // compared without being followed.
    EXPECT_NE(psl, pslFirst);
    // 200 * (11 + 8) + 32 = 3832 bytes: 512 doubled three times.
    EXPECT_EQ(psl->cbTotal, 4096);
    // 4096 - 3832 leaves 264 free bytes. Doubling repacks the strings without losing any, or the
    // count would not come out exact.
    EXPECT_EQ(psl->cbFree, 4096 - kHdr - 200 * (11 + kPtr));
    EXPECT_EQ(Items(psl), expected);
    ExpectConsistent(psl);
    OLIBCSzListFree(psl);
}

TEST(SzList, NullArgumentsAreRefused)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    OLIBSZLIST *pslNull = nullptr;
    // The calls run while the array is being filled, in the order written and on an empty list.
    // The loop below just compares the stored results.
    struct Case {
        const char *szName;
        int result;
    } cases[] = {
        {"push null address", OLIBCSzListPush(nullptr, "a")},
        {"push null list", OLIBCSzListPush(&pslNull, "a")},
        {"push null text", OLIBCSzListPush(&psl, nullptr)},
        {"push front null text", OLIBCSzListPushFront(&psl, nullptr)},
        {"insert negative index", OLIBCSzListInsert(&psl, -1, "a")},
        {"find null list", OLIBCSzListFind(nullptr, "a")},
        {"find null text", OLIBCSzListFind(psl, nullptr)},
        {"case find null text", OLIBCSzListCaseFind(psl, nullptr)},
        {"set null text", OLIBCSzListSet(&psl, 0, nullptr)},
        {"set out of range", OLIBCSzListSet(&psl, 0, "a")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.result, -1) << c.szName;
    }
    // The refused calls above may have recorded errors; clearing them ties the next code to the
    // out-of-range read.
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCSzListGet(psl, 0), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCSzListGet(nullptr, 0), nullptr);
    EXPECT_EQ(OLIBCSzListRemove(psl, 0), nullptr);
    EXPECT_EQ(OLIBCSzListRemoveFirst(psl), nullptr);
    EXPECT_EQ(OLIBCSzListRemoveLast(nullptr), nullptr);
    // A refused call must not have stored anything on its way out: the free count is still that of
    // a fresh list.
    EXPECT_EQ(psl->nItem, 0);
    EXPECT_EQ(psl->cbFree, 512 - kHdr);
    OLIBCSzListFree(psl);
}

TEST(SzList, SortedListsPlacePushedItems)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    // Sorting an empty list sets the mode, and from then on pushes look for their place instead of
    // going to the end.
    OLIBCSzListSort(psl, 1);
    OLIBCSzListPush(&psl, "b");
    OLIBCSzListPush(&psl, "a");
    EXPECT_EQ(OLIBCSzListPush(&psl, "c"), 2);
    EXPECT_EQ(OLIBCSzListInsert(&psl, 0, "bb"), 2);  // the index is ignored
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"a", "b", "bb", "c"}));
    OLIBCSzListFree(psl);

    psl = ListOf({"a", "c"}, 16);
    // In case order "B" falls between "a" and "c"; in byte order it would come first.
    EXPECT_EQ(OLIBCSzListPush(&psl, "B"), 1);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"a", "B", "c"}));
    OLIBCSzListFree(psl);
}

TEST(SzList, InsertBeyondTheEndFillsTheGapWithHoles)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    // Index 5 on an empty list creates six items: holes at 0 to 4 and the text at 5.
    EXPECT_EQ(OLIBCSzListInsert(&psl, 5, "x"), 5);
    ASSERT_EQ(psl->nItem, 6);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(psl->item[i], psl->pEmpty);
        EXPECT_STREQ(OLIBCSzListGet(psl, i), "");
    }
    EXPECT_STREQ(psl->item[5], "x");
    // A hole costs a pointer but no text, so six pointers and the two bytes of "x" are used.
    EXPECT_EQ(psl->cbFree, 512 - kHdr - 6 * kPtr - 2);
    // Searches skip the holes.
    EXPECT_EQ(OLIBCSzListFind(psl, ""), -1);
    EXPECT_EQ(OLIBCSzListFind(psl, "x"), 5);
    // An index inside the list shifts the later items, holes included, and fills none of them, so
    // the count rises to 7.
    EXPECT_EQ(OLIBCSzListInsert(&psl, 2, "y"), 2);
    EXPECT_EQ(psl->nItem, 7);
    OLIBCSzListCompact(psl);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"y", "x"}));
    // Compacting drops the five holes and gives back their pointers. What remains is two pointers
    // and two strings of two bytes.
    EXPECT_EQ(psl->cbFree, 512 - kHdr - 2 * kPtr - 4);
    ExpectConsistent(psl);
    OLIBCSzListFree(psl);
}

TEST(SzList, AnEmptyStringIsAnItemNotAHole)
{
    // The first string stored ends at the block's last byte, the hole marker.
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    EXPECT_EQ(OLIBCSzListPush(&psl, ""), 0);
    // A lone terminator placed at the very end would share its address with the marker and read as
    // a hole, so the list must store it lower.
    EXPECT_NE(psl->item[0], psl->pEmpty);
    EXPECT_EQ(OLIBCSzListPush(&psl, "a"), 1);
    EXPECT_EQ(OLIBCSzListFind(psl, ""), 0);
    OLIBCSzListCompact(psl);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"", "a"}));
    ExpectConsistent(psl);
    OLIBSZLIST *pslBig = OLIBCSzListExpand(psl);
    ASSERT_NE(pslBig, nullptr);
    // The new block is filled afresh, so the empty string must be kept off the new marker as well.
    EXPECT_EQ(OLIBCSzListFind(pslBig, ""), 0);
    OLIBCSzListFree(pslBig);
}

TEST(SzList, FindRefusesTheOtherSortOrder)
{
    OLIBSZLIST *psl = ListOf({"b", "A", "c"}, 16);
    // "b" is in the list, but the items are in case order and the byte search declines to run.
    // Both this and a failed search give -1, so the recorded error is what tells them apart.
    EXPECT_EQ(OLIBCSzListFind(psl, "b"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The case order is A, b, c, so "B" matches "b" at index 1.
    EXPECT_EQ(OLIBCSzListCaseFind(psl, "B"), 1);
    OLIBCSzListSort(psl, 1);
    EXPECT_EQ(OLIBCSzListCaseFind(psl, "b"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCSzListFind(psl, "b"), 1);
    // Not finding records nothing.
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCSzListFind(psl, "B"), -1);
    OLIBCSzListSort(psl, 0);
    EXPECT_EQ(OLIBCSzListFind(psl, "B"), -1);
    EXPECT_EQ(OLIBCSzListCaseFind(psl, "B"), 1);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    OLIBCSzListFree(psl);
}

// Searches between a high and a low index and gives the index of a match, or else the complement
// of the place where the text belongs. "c" belongs at 1, between "b" and "d", so the result is ~1
// = -2. The complement keeps place 0 apart from a match at 0; a caller gets the place back with
// ~result.
TEST(SzList, BinarySearchGivesTheInsertionPoint)
{
    OLIBSZLIST *psl = ListOf({"b", "d", "f"}, 1);
    struct {
        const char *sz;
        int result;
    } cases[] = {{"a", ~0}, {"b", 0}, {"c", ~1}, {"f", 2}, {"g", ~3}};
    for (const auto &c : cases) {
        EXPECT_EQ(OLIBCSzListBinarySearch(psl, psl->nItem - 1, 0, c.sz, 0), c.result) << c.sz;
    }
    // A high index below the low one is an empty range; the text belongs at 0, and ~0 is -1.
    EXPECT_EQ(OLIBCSzListBinarySearch(psl, -1, 0, "a", 0), -1);
    // The range holds just "d", so "f" is not found although it is item 2; it belongs after the
    // range, at 2.
    EXPECT_EQ(OLIBCSzListBinarySearch(psl, 1, 1, "f", 0), ~2);
    OLIBCSzListFree(psl);
}

TEST(SzList, RemoveKeepsTheText)
{
    OLIBSZLIST *psl = ListOf({"a", "b", "c", "d"});
    int32_t cbFree = psl->cbFree;
    char *sz = OLIBCSzListRemove(psl, 1);
    EXPECT_STREQ(sz, "b");
    // Only the pointer's space comes back. The two bytes of "b" stay taken, which is what keeps
    // the returned text readable.
    EXPECT_EQ(psl->cbFree, cbFree + kPtr);
    EXPECT_STREQ(OLIBCSzListRemoveFirst(psl), "a");
    EXPECT_STREQ(OLIBCSzListRemoveLast(psl), "d");
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"c"}));
    EXPECT_EQ(OLIBCSzListRemove(psl, 1), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // Still intact after two more removals and a refused one.
    EXPECT_STREQ(sz, "b");
    OLIBCSzListFree(psl);
}

TEST(SzList, ResetKeepsTheBlockAndTheMode)
{
    OLIBSZLIST *psl = ListOf({"x", "y"}, 1);
    OLIBCSzListReset(psl);
    EXPECT_EQ(psl->nItem, 0);
    EXPECT_EQ(psl->cbFree, 512 - kHdr);
    EXPECT_EQ(psl->sortMode, 1);
    // The string area starts at the end again, so texts stored before the reset will be written
    // over.
    EXPECT_EQ(psl->pStrTop, reinterpret_cast<char *>(psl) + 512);
    OLIBCSzListReset(nullptr);
    EXPECT_EQ(OLIBCSzListPush(&psl, "b"), 0);
    // "a" goes in front of "b", so the kept mode still governs pushes; in an unsorted list the
    // result would be 1.
    EXPECT_EQ(OLIBCSzListPush(&psl, "a"), 0);
    OLIBCSzListFree(psl);
}

TEST(SzList, SetWritesOverOrTakesNewSpace)
{
    OLIBSZLIST *psl = ListOf({"hello", "x"});
    char *szOld = psl->item[0];
    int32_t cbFree = psl->cbFree;
    EXPECT_EQ(OLIBCSzListSet(&psl, 0, "bye"), 0);
    // "bye" fits into the 6 bytes of "hello", so the address stays and nothing is taken or given
    // back.
    EXPECT_EQ(psl->item[0], szOld);
    EXPECT_EQ(psl->cbFree, cbFree);
    EXPECT_EQ(OLIBCSzListSet(&psl, 1, "longer"), 1);
    // "longer" needs 7 bytes where "x" had 2, so it gets new space. The item pointer is reused and
    // the old 2 bytes are lost.
    EXPECT_EQ(psl->cbFree, cbFree - 7);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"bye", "longer"}));
    EXPECT_EQ(OLIBCSzListSet(&psl, 2, "z"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCSzListFree(psl);
}

TEST(SzList, SetOnANearlyFullListGrowsIt)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    std::string sz(400, 'a');
    OLIBCSzListPush(&psl, sz.c_str());
    OLIBCSzListPush(&psl, "b");
    std::string szLong(100, 'c');
    // In use are 32 + 401 + 2 + 16 = 451 bytes, so 61 are free. The new text needs 101, so the
    // block doubles to 1024.
    EXPECT_EQ(OLIBCSzListSet(&psl, 1, szLong.c_str()), 1);
    EXPECT_EQ(psl->cbTotal, 1024);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{sz, szLong}));
    ExpectConsistent(psl);
    OLIBCSzListFree(psl);
}

TEST(SzList, SetKeepsASortedListSorted)
{
    OLIBSZLIST *psl = ListOf({"a", "c", "e"}, 16);
    // The new text replaces "a" and is then placed by the sort order: "D" goes behind "c", and the
    // result is the new index, not the one passed in.
    EXPECT_EQ(OLIBCSzListSet(&psl, 0, "D"), 1);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"c", "D", "e"}));
    OLIBCSzListFree(psl);

    psl = ListOf({"b", "d", "f"}, 1);
    EXPECT_EQ(OLIBCSzListSet(&psl, 2, "a"), 0);
    // After the call above the list is a, b, d, so index 0 now names "a". Replacing it with "zz"
    // moves the item to the end.
    EXPECT_EQ(OLIBCSzListSet(&psl, 0, "zz"), 2);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"b", "d", "zz"}));
    EXPECT_EQ(OLIBCSzListFind(psl, "zz"), 2);
    OLIBCSzListFree(psl);
}

TEST(SzList, SortModes)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    // Leaves a hole at 0, which mode 0 keeps and the first real sort drops: four items become
    // three.
    OLIBCSzListInsert(&psl, 1, "b");
    OLIBCSzListPush(&psl, "C");
    OLIBCSzListPush(&psl, "a");
    // Mode 0 only marks the list.
    OLIBCSzListSort(psl, 0);
    EXPECT_EQ(psl->nItem, 4);
    OLIBCSzListSort(psl, 1);
    EXPECT_EQ(psl->sortMode, 1);
    // In byte order capitals come before small letters, so "C" is first; in case order it is last.
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"C", "a", "b"}));
    // From one sorted order to the other the list is sorted again.
    OLIBCSzListSort(psl, 16);
    EXPECT_EQ(psl->sortMode, 16);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(OLIBCSzListCaseFind(psl, "c"), 2);
    OLIBCSzListSort(psl, 1);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"C", "a", "b"}));
    EXPECT_EQ(OLIBCSzListFind(psl, "C"), 0);
    // An unknown mode changes nothing.
    OLIBCSzListSort(psl, 2);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The refused mode is not stored, so the list still counts as sorted by mode 1.
    EXPECT_EQ(psl->sortMode, 1);
    OLIBCSzListSort(nullptr, 1);
    OLIBCSzListFree(psl);
}

TEST(SzList, TextsTakenFromTheListItselfSurviveGrowth)
{
    // Growth frees the block the text lives in: each loop ends with a call
    // that grew the list (ASan reports a read of the freed block).
    std::string szBig(300, 'q');
    OLIBSZLIST *psl = ListOf({szBig});
    // One push is enough: 32 + 309 = 341 bytes are in use, and another 309 do not fit in 512. The
    // source is passed straight from the list, so the library has to save the text before it drops
    // the old block.
    while (psl->cbTotal == 512) {
        int n = psl->nItem;
        ASSERT_EQ(OLIBCSzListPush(&psl, psl->item[0]), n);
    }
    // A third copy brings the total to 959 and still fits; the fourth would need 1268, so the
    // second insert grows the block.
    while (psl->cbTotal == 1024) {
        ASSERT_EQ(OLIBCSzListInsert(&psl, 0, psl->item[psl->nItem - 1]), 0);
    }
    for (int i = 0; i < psl->nItem; i++) {
        EXPECT_EQ(std::string(psl->item[i]), szBig);
    }
    OLIBCSzListFree(psl);

    std::string szMid(200, 'm');
    psl = ListOf({szMid, szMid, "x"});
    // 32 + 24 + 201 + 201 + 2 = 460 bytes fill most of the block, so replacing "x" by 201 bytes
    // has to grow it while the source lies in the old one.
    ASSERT_EQ(psl->cbTotal, 512);
    ASSERT_EQ(OLIBCSzListSet(&psl, 2, psl->item[0]), 2);
    EXPECT_EQ(psl->cbTotal, 1024);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{szMid, szMid, szMid}));
    OLIBCSzListFree(psl);
}

TEST(SzList, GrowthFailureLeavesTheListAsItWas)
{
    std::string szBig(300, 'q');
    OLIBSZLIST *psl = ListOf({szBig});
    OLIBSZLIST *pslBefore = psl;
    // The second copy does not fit into 512 bytes, so the push has to allocate and meets the
    // fault.
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    int r = OLIBCSzListPush(&psl, szBig.c_str());
    FaultClearAll();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    // The caller's pointer is changed only on success, so the old block stays valid, and still has
    // to be freed.
    EXPECT_EQ(psl, pslBefore);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{szBig}));
    ExpectConsistent(psl);
    OLIBCSzListFree(psl);
}

TEST(SzList, ExpandDoublesAndDropsDeadSpace)
{
    OLIBSZLIST *psl = ListOf({"aaaa", "b"});
    // Leaves the 5 bytes of "aaaa" in the string area without an item; the next insert puts a hole
    // at 1 and "c" at 2.
    OLIBCSzListRemove(psl, 0);
    OLIBCSzListInsert(&psl, 2, "c");
    OLIBSZLIST *pslNew = OLIBCSzListExpand(psl);
    ASSERT_NE(pslNew, nullptr);
    EXPECT_EQ(pslNew->cbTotal, 1024);
    EXPECT_EQ(Items(pslNew), (std::vector<std::string>{"b", "", "c"}));
    EXPECT_EQ(pslNew->item[1], pslNew->pEmpty);
    // Only "b" and "c" are carried over, 4 bytes with terminators, so the space of "aaaa" is free
    // again.
    EXPECT_EQ(pslNew->cbFree, 1024 - kHdr - 3 * kPtr - 4);
    ExpectConsistent(pslNew);
    EXPECT_EQ(OLIBCSzListExpand(nullptr), nullptr);
    // The old block is not freed here: a successful expand takes it over, and its pointer must not
    // be used again.
    OLIBCSzListFree(pslNew);
}

// ---- union --------------------------------------------------------------

TEST(SzListOr, UnsortedListsInPlace)
{
    OLIBSZLIST *pslA = ListOf({"a", "b"});
    OLIBSZLIST *pslB = ListOf({"b", "c", "c"});
    // In place, "c" enters once: the second "c" is searched for in A, which by then holds the
    // first one.
    EXPECT_EQ(OLIBCSzListOr(&pslA, pslB, 0), pslA);
    EXPECT_EQ(Items(pslA), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Items(pslB), (std::vector<std::string>{"b", "c", "c"}));
    OLIBCSzListFree(pslA);
    OLIBCSzListFree(pslB);
}

TEST(SzListOr, UnsortedListsIntoANewList)
{
    OLIBSZLIST *pslA = ListOf({"a", "b"});
    // Leaves a hole at index 2, which the new list must not contain.
    OLIBCSzListInsert(&pslA, 3, "d");
    OLIBSZLIST *pslB = ListOf({"b", "c", "c"});
    OLIBSZLIST *pslU = OLIBCSzListOr(&pslA, pslB, 0x1000);
    ASSERT_NE(pslU, nullptr);
    EXPECT_NE(pslU, pslA);
    // B is searched in A only, so its duplicate comes in twice.
    EXPECT_EQ(Items(pslU), (std::vector<std::string>{"a", "b", "d", "c", "c"}));
    EXPECT_EQ(pslA->nItem, 4);  // A keeps its hole
    EXPECT_EQ(pslU->cbTotal, 512);
    OLIBCSzListFree(pslU);
    OLIBCSzListFree(pslA);
    OLIBCSzListFree(pslB);
}

TEST(SzListOr, UnsortedWithSorted)
{
    // Joins lists for the pairs of sort modes, in place and, with flag 0x1000, into a new list.
    // The expected order shows the method. When only B is sorted, an in-place result reads like A
    // without B's texts, followed by B: z, b, then a, c. A new one starts with B: a, c, then z, b.
    // In case order just one spelling survives, such as "b" from B in the third row, or "C" from A
    // in the merge in the last row.
    struct Case {
        int modeA, modeB, flag;
        std::vector<std::string> a, b, result;
        int resultMode;
    } cases[] = {
        // A unsorted, B sorted: B's items and A's others.
        {0, 1, 0, {"z", "b", "a"}, {"a", "c"}, {"z", "b", "a", "c"}, 0},
        {0, 1, 0x1000, {"z", "b", "a"}, {"a", "c"}, {"a", "c", "z", "b"}, 0},
        {0, 16, 0, {"z", "B", "a"}, {"b", "c"}, {"z", "a", "b", "c"}, 0},
        // A sorted, B unsorted: the result sorted in place, unsorted when new.
        {1, 0, 0, {"d", "b"}, {"c", "b", "a"}, {"a", "b", "c", "d"}, 1},
        {1, 0, 0x1000, {"d", "b"}, {"c", "b", "a"}, {"b", "d", "c", "a"}, 0},
        {16, 0, 0, {"d", "B"}, {"c", "b"}, {"B", "c", "d"}, 16},
        // Both sorted the same way: a merge.
        {1, 1, 0, {"a", "c", "e"}, {"b", "c", "f"}, {"a", "b", "c", "e", "f"}, 1},
        {1, 1, 0x1000, {"a", "c", "e"}, {"b", "c", "f"}, {"a", "b", "c", "e", "f"}, 1},
        {16, 16, 0, {"a", "C"}, {"B", "c", "D"}, {"a", "B", "C", "D"}, 16},
    };
    for (const auto &c : cases) {
        OLIBSZLIST *pslA = ListOf(c.a, c.modeA);
        OLIBSZLIST *pslB = ListOf(c.b, c.modeB);
        // Taken as copies, because the union may rearrange A or move it to another block.
        std::vector<std::string> before = Items(pslA);
        OLIBSZLIST *pslU = OLIBCSzListOr(&pslA, pslB, c.flag);
        ASSERT_NE(pslU, nullptr);
        EXPECT_EQ(Items(pslU), c.result) << c.modeA << "/" << c.modeB << "/" << c.flag;
        EXPECT_EQ(pslU->sortMode, c.resultMode);
        if (c.flag == 0x1000) {
            // A new list leaves A's items and mode alone and belongs to the caller.
            EXPECT_EQ(Items(pslA), before);
            EXPECT_EQ(pslA->sortMode, c.modeA);
            OLIBCSzListFree(pslU);
        } else {
            // In place, the result is A under its current address, so it is freed once, through
            // pslA.
            EXPECT_EQ(pslU, pslA);
        }
        OLIBCSzListFree(pslA);
        OLIBCSzListFree(pslB);
    }
}

TEST(SzListOr, RefusesListsSortedApart)
{
    OLIBSZLIST *pslA = ListOf({"a"}, 1);
    OLIBSZLIST *pslB = ListOf({"b"}, 16);
    OLIBCErrSet(0);
    // One list is in byte order and the other in case order, so no single order suits both and the
    // union is refused.
    EXPECT_EQ(OLIBCSzListOr(&pslA, pslB, 0), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCSzListOr(&pslA, nullptr, 0), nullptr);
    EXPECT_EQ(OLIBCSzListOr(nullptr, pslB, 0), nullptr);
    // An unknown flag is refused as well, even for a list joined with itself.
    EXPECT_EQ(OLIBCSzListOr(&pslA, pslA, 2), nullptr);
    EXPECT_EQ(Items(pslA), (std::vector<std::string>{"a"}));
    OLIBCSzListFree(pslA);
    OLIBCSzListFree(pslB);
}

TEST(SzListOr, WithItselfAndWithGrowth)
{
    OLIBSZLIST *pslA = ListOf({"a", "b", "a"});
    EXPECT_EQ(OLIBCSzListOr(&pslA, pslA, 0), pslA);
    // Each text of B is found in A, so nothing is added; the duplicate "a" that A had before is
    // not removed.
    EXPECT_EQ(Items(pslA), (std::vector<std::string>{"a", "b", "a"}));

    std::vector<std::string> many;
    for (int i = 0; i < 100; i++) {
        many.push_back("name" + std::to_string(i));
    }
    // The names need 690 bytes of text alone, more than the first block holds, so A has to grow
    // during the union and pslA changes with it.
    OLIBSZLIST *pslB = ListOf(many);
    OLIBSZLIST *pslU = OLIBCSzListOr(&pslA, pslB, 0);
    ASSERT_NE(pslU, nullptr);
    EXPECT_EQ(pslU, pslA);
    EXPECT_EQ(pslA->nItem, 103);
    EXPECT_STREQ(pslA->item[102], "name99");
    OLIBCSzListFree(pslA);
    OLIBCSzListFree(pslB);
}

// ---- packed form --------------------------------------------------------

TEST(SzListPack, LayoutIsBigEndianWithOffsets)
{
    // The packed block opens with six 32-bit words: total size, item count, free bytes, sort mode,
    // and the offsets of the lowest string and of the hole marker. Item offsets follow from byte
    // 24, and offsets count from the start of the block.
    OLIBSZLIST *psl = ListOf({"ab", "c"}, 1);
    OLIBCSzListInsert(&psl, 0, "0");  // sorted: goes first
    void *pPacked = OLIBCListDBPack(psl, static_cast<size_t>(psl->cbTotal));
    ASSERT_NE(pPacked, nullptr);
    // Strings stay where they were: "ab" at 509, "c" at 507, "0" at 505.
    EXPECT_EQ(Be32At(pPacked, 0), 512u);
    EXPECT_EQ(Be32At(pPacked, 4), 3u);
    // Not the list's own cbFree: the packed header has 24 bytes and an item takes 4, so the gap is
    // recomputed as 505 - 36 = 469.
    EXPECT_EQ(Be32At(pPacked, 8), 505u - 24 - 3 * 4);
    EXPECT_EQ(Be32At(pPacked, 12), 1u);
    EXPECT_EQ(Be32At(pPacked, 16), 505u);
    EXPECT_EQ(Be32At(pPacked, 20), 511u);
    EXPECT_EQ(Be32At(pPacked, 24), 505u);
    EXPECT_EQ(Be32At(pPacked, 28), 509u);
    EXPECT_EQ(Be32At(pPacked, 32), 507u);
    EXPECT_EQ(memcmp(static_cast<char *>(pPacked) + 505, "0\0c\0ab\0", 7), 0);
    // Byte 36 is the first one behind the three item offsets.
    EXPECT_EQ(Be32At(pPacked, 36), 0u);  // free bytes are zero
    free(pPacked);
    OLIBCSzListFree(psl);
}

TEST(SzListPack, RemovedTextStaysInThePackedBlock)
{
    OLIBSZLIST *psl = ListOf({"keep", "gone"});
    OLIBCSzListRemove(psl, 1);
    auto *pPacked = static_cast<char *>(OLIBCListDBPack(psl, 512));
    ASSERT_NE(pPacked, nullptr);
    EXPECT_EQ(Be32At(pPacked, 4), 1u);
    // "keep" was pushed first and lies at 507, "gone" below it at 502. The string area is copied
    // as a whole, so a removed text still goes into the packed form.
    EXPECT_EQ(memcmp(pPacked + 512 - 10, "gone\0keep\0", 10), 0);
    free(pPacked);
    OLIBCSzListFree(psl);
}

TEST(SzListPack, RoundTrip)
{
    OLIBSZLIST *psl = ListOf({"x", "", "yy"});
    // Adds holes at 3 and 4, while item 1 is a stored empty string; both kinds have to survive the
    // trip.
    OLIBCSzListInsert(&psl, 5, "z");
    for (int i = 0; i < 60; i++) {
        OLIBCSzListPush(&psl, "filler-text");
    }
    void *pPacked = OLIBCListDBPack(psl, static_cast<size_t>(psl->cbTotal));
    ASSERT_NE(pPacked, nullptr);
    OLIBSZLIST *pslBack = OLIBCListDBUnpack(pPacked, static_cast<size_t>(psl->cbTotal));
    ASSERT_NE(pslBack, nullptr);
    EXPECT_EQ(pslBack->cbTotal, psl->cbTotal);
    // Both blocks have the same size and the same strings, so the free count in memory comes out
    // equal, although the packed one differs.
    EXPECT_EQ(pslBack->cbFree, psl->cbFree);
    EXPECT_EQ(Items(pslBack), Items(psl));
    EXPECT_EQ(pslBack->item[3], pslBack->pEmpty);
    ExpectConsistent(pslBack);
    // The result is a full list that can take further items, not just a view of the packed bytes.
    EXPECT_GE(OLIBCSzListPush(&pslBack, "more"), 0);
    free(pPacked);
    OLIBCSzListFree(pslBack);
    OLIBCSzListFree(psl);
}

TEST(SzListPack, UnpackWidensAFullPackedList)
{
    // 70 one-character strings take 24 + 70 * 4 + 140 = 444 of 512 packed
    // bytes, but 32 + 70 * 8 + 140 = 732 in memory: the block doubles.
    std::vector<unsigned char> packed(512, 0);
    auto put = [&](size_t off, uint32_t v) {
        // Built by hand, since a list of this content would already need 1024 bytes in memory and
        // be packed at that size.
        uint32_t be = htobe32(v);
        memcpy(&packed[off], &be, 4);
    };
    const uint32_t n = 70;
    uint32_t strTop = 512 - 2 * n;
    put(0, 512);
    put(4, n);
    // 372 - 24 - 280 = 68 free bytes in the packed form.
    put(8, strTop - 24 - 4 * n);
    put(12, 0);
    put(16, strTop);
    put(20, 511);
    for (uint32_t i = 0; i < n; i++) {
        // Strings go down from the end: item 0 at 510, item 69 at 372. The terminators are the
        // zeros the vector was filled with, and the last of them, at 511, is also the hole marker.
        uint32_t off = 512 - 2 * (i + 1);
        packed[off] = static_cast<unsigned char>('A' + i % 26);
        put(24 + 4 * i, off);
    }
    OLIBSZLIST *psl = OLIBCListDBUnpack(packed.data(), packed.size());
    ASSERT_NE(psl, nullptr);
    EXPECT_EQ(psl->cbTotal, 1024);
    ASSERT_EQ(psl->nItem, 70);
    EXPECT_STREQ(psl->item[0], "A");
    // 69 % 26 = 17, which is "R".
    EXPECT_STREQ(psl->item[69], "R");
    ExpectConsistent(psl);
    OLIBCSzListFree(psl);
}

TEST(SzListPack, BadInputIsRefused)
{
    OLIBSZLIST *psl = ListOf({"ab", "c"});
    EXPECT_EQ(OLIBCListDBPack(nullptr, 512), nullptr);
    EXPECT_EQ(OLIBCListDBPack(psl, 0), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The size passed must match the list, which has 512 bytes.
    EXPECT_EQ(OLIBCListDBPack(psl, 1024), nullptr);
    EXPECT_EQ(OLIBCListDBUnpack(nullptr, 512), nullptr);

    auto *pGood = static_cast<unsigned char *>(OLIBCListDBPack(psl, 512));
    ASSERT_NE(pGood, nullptr);
    // Each case takes a good block and replaces one word, or passes a wrong size, so a refusal
    // points to that one rule. The good block has its lowest string at 507 and its two item
    // offsets at 24 and 28. A count of 200 would need 24 + 800 bytes, and a string area at 20
    // would lie inside the header.
    struct Case {
        const char *szName;
        size_t off;
        uint32_t value;
        size_t cbSize;
    } cases[] = {
        {"size differs from cbTotal", 0, 512, 500},
        {"total larger than the block", 0, 1024, 512},
        {"item count too large", 4, 200, 512},
        {"negative item count", 4, 0xFFFFFFFF, 512},
        {"unknown sort mode", 12, 3, 512},
        {"string area inside the items", 16, 20, 512},
        {"string area past the end", 16, 513, 512},
        {"empty string elsewhere", 20, 510, 512},
        {"item offset below the strings", 24, 100, 512},
        {"item offset past the end", 28, 512, 512},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> bad(pGood, pGood + 512);
        uint32_t be = htobe32(c.value);
        memcpy(&bad[c.off], &be, 4);
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCListDBUnpack(bad.data(), c.cbSize), nullptr) << c.szName;
        EXPECT_EQ(OLIBCErrGet(), 0x0A00u) << c.szName;
    }
    std::vector<unsigned char> unterminated(pGood, pGood + 512);
    // With another byte at the end, the last string and the holes would have no terminator inside
    // the block.
    unterminated[511] = 'x';
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCListDBUnpack(unterminated.data(), 512), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    OLIBCErrSet(0);
    // Ten bytes do not even hold the 24-byte header, so the size must be tested before a word
    // beyond it is read.
    EXPECT_EQ(OLIBCListDBUnpack(pGood, 10), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    free(pGood);
    OLIBCSzListFree(psl);
}

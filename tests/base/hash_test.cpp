/*
 * Exercises the string hash through its calls and then reads the block behind it directly: slots,
 * string area and counters. A key's word sum picks a start slot, and the probe moves on past other
 * keys and tombstones until it meets the key, a free slot or the end of a full round. Setting a
 * value may rebuild the hash in a new block, which is why the setter takes the address of the
 * pointer and why pointers into the old block go stale. Failure tests make malloc fail through the
 * harness and read the recorded error code afterwards.
 */
#include <errno.h>
#include <malloc.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The string area starts right behind the last slot of the same block, so its address depends on
// nBuckets and has to be worked out again after a rebuild.
char *Data(OLIBSZHASH *psh)
{
    return reinterpret_cast<char *>(&psh->slot[psh->nBuckets]);
}

std::string Key(int i)
{
    return "key" + std::to_string(i);
}

// The bookkeeping of the block: the key count matches the slots in use, and
// pFree, cbFree and cbData agree.
void ExpectConsistent(OLIBSZHASH *psh)
{
    int nKeys = 0;
    for (int i = 0; i < psh->nBuckets; i++) {
        // A removed entry has a null key but keeps its value pointer, so counting keys leaves
        // tombstones out, just as nUsed does.
        nKeys += psh->slot[i].szKey != nullptr;
    }
    EXPECT_EQ(nKeys, psh->nUsed);
    // The bytes handed out so far. This includes the old text of a value that was replaced by a
    // longer one, since that space is not given back.
    EXPECT_EQ(psh->pFree - Data(psh), psh->cbData - psh->cbFree);
}

}  // namespace

// The first allocator raises the requested 100 bytes to 512 and picks 31 buckets; the second takes
// both numbers as given, even an empty string area.
TEST(SzHash, AllocShape)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(100);
    ASSERT_NE(psh, nullptr);
    EXPECT_EQ(psh->nBuckets, 31);
    EXPECT_EQ(psh->cbData, 512);
    EXPECT_EQ(psh->cbFree, 512);
    EXPECT_EQ(psh->nUsed, 0);
    EXPECT_EQ(psh->pFree, Data(psh));
    // Header, slots and string area share one allocation, so one free releases them together.
    EXPECT_GE(malloc_usable_size(psh), sizeof(OLIBSZHASH) + 31 * sizeof(OLIBSZHASHSLOT) + 512);
    for (int i = 0; i < 31; i++) {
        EXPECT_EQ(psh->slot[i].szKey, nullptr);
        EXPECT_EQ(psh->slot[i].szValue, nullptr);
    }
    OLIBCSzHashFree(psh);
    OLIBCSzHashFree(nullptr);

    psh = OLIBCSzHashAllocator(7, 0);
    ASSERT_NE(psh, nullptr);
    EXPECT_EQ(psh->nBuckets, 7);
    EXPECT_EQ(psh->cbData, 0);
    OLIBCSzHashFree(psh);
    // With no buckets there is no start slot to compute, so zero buckets are refused, as is a
    // negative string area.
    EXPECT_EQ(OLIBCSzHashAllocator(0, 512), nullptr);
    EXPECT_EQ(OLIBCSzHashAllocator(3, -1), nullptr);
}

TEST(SzHash, AllocFailureRecordsNoMemory)
{
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    // Cleared before the checks, which may allocate memory themselves.
    FaultClearAll();
    EXPECT_EQ(psh, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
}

TEST(SzHash, NullArgumentsRecordNothing)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    OLIBSZHASH *pshNull = nullptr;
    // Drops whatever earlier calls recorded, so the zero read at the end speaks for the null calls
    // below.
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCSzHashSetValue(nullptr, "k", "v"), -1);
    EXPECT_EQ(OLIBCSzHashSetValue(&pshNull, "k", "v"), -1);
    EXPECT_EQ(OLIBCSzHashSetValue(&psh, nullptr, "v"), -1);
    EXPECT_EQ(OLIBCSzHashSetValue(&psh, "k", nullptr), -1);
    EXPECT_EQ(OLIBCSzHashGetValue(nullptr, "k"), nullptr);
    EXPECT_EQ(OLIBCSzHashGetValue(psh, nullptr), nullptr);
    EXPECT_EQ(OLIBCSzHashRemoveKey(nullptr, "k"), nullptr);
    EXPECT_EQ(OLIBCSzHashRemoveKey(psh, nullptr), nullptr);
    EXPECT_EQ(OLIBCSzHashEnumKey(nullptr, nullptr), -1);
    OLIBCSzHashReset(nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    EXPECT_EQ(psh->nUsed, 0);
    OLIBCSzHashFree(psh);
}

// Setting a key returns its slot, so on a fresh table the result shows the hash: four bytes at a
// time form a big-endian word, the words are added in 32 bits, and the sum is taken modulo 31.
// "abcdefgh" gives 5 + 20 = 25. For the five-byte key, 0xFFFFFFFF + 0x01000000 wraps to
// 0x00FFFFFF, which gives 15.
TEST(SzHash, BucketIndexIsTheBigEndianWordSum)
{
    // On an empty table the key's own bucket is its slot.
    struct {
        const char *szKey;
        int slot;
    } cases[] = {
        {"abcd", static_cast<int>(0x61626364u % 31)},
        {"dcba", static_cast<int>(0x64636261u % 31)},
        {"abc", static_cast<int>(0x61626300u % 31)},  // padded on the right
        {"abcdefgh", static_cast<int>((0x61626364u + 0x65666768u) % 31)},
        {"\xff\xff\xff\xff\x01", static_cast<int>(0x00FFFFFFu % 31)},  // unsigned, wraps
        {"", 0},
    };
    for (const auto &c : cases) {
        OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
        EXPECT_EQ(OLIBCSzHashSetValue(&psh, c.szKey, "v"), c.slot) << c.szKey;
        OLIBCSzHashFree(psh);
    }
    // Slots 5 and 13: the order of bytes inside a word counts, unlike the order of whole words.
    EXPECT_NE(0x61626364u % 31, 0x64636261u % 31);
}

TEST(SzHash, CollidingKeysStayReachable)
{
    // Equal word sums: the same bucket; the second key probes onwards.
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    int iFirst = OLIBCSzHashSetValue(&psh, "abcdefgh", "1");
    // Swapped words add up to the same sum, so the start slot is 25 again; it is taken and the key
    // lands in 26.
    EXPECT_EQ(OLIBCSzHashSetValue(&psh, "efghabcd", "2"), (iFirst + 1) % 31);
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "abcdefgh"), "1");
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "efghabcd"), "2");
    EXPECT_STREQ(OLIBCSzHashRemoveKey(psh, "abcdefgh"), "1");
    // Found through the tombstone.
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "efghabcd"), "2");
    EXPECT_EQ(OLIBCSzHashGetValue(psh, "abcdefgh"), nullptr);
    OLIBCSzHashFree(psh);
}

TEST(SzHash, ValuesAreOverwrittenInPlaceWhenTheyFit)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    int i = OLIBCSzHashSetValue(&psh, "key", "12345");
    const char *szFirst = OLIBCSzHashGetValue(psh, "key");
    int32_t cbFree = psh->cbFree;
    // "key" takes 4 bytes and "12345" takes 6, terminators included.
    EXPECT_EQ(cbFree, 512 - 4 - 6);
    EXPECT_EQ(OLIBCSzHashSetValue(&psh, "key", "abc"), i);
    EXPECT_EQ(OLIBCSzHashGetValue(psh, "key"), szFirst);
    EXPECT_STREQ(szFirst, "abc");
    // The two bytes that the shorter value saves are not returned to the free count.
    EXPECT_EQ(psh->cbFree, cbFree);
    EXPECT_EQ(psh->nUsed, 1);
    OLIBCSzHashFree(psh);

    psh = OLIBCSzHashAlloc(0);
    i = OLIBCSzHashSetValue(&psh, "key", "abc");
    szFirst = OLIBCSzHashGetValue(psh, "key");
    EXPECT_EQ(OLIBCSzHashSetValue(&psh, "key", "12345"), i);
    EXPECT_NE(OLIBCSzHashGetValue(psh, "key"), szFirst);
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "key"), "12345");
    // The longer value takes 6 new bytes and the old 4 stay lost: 512 - 14 = 498.
    EXPECT_EQ(psh->cbFree, 512 - 4 - 4 - 6);
    EXPECT_EQ(psh->nUsed, 1);
    ExpectConsistent(psh);
    OLIBCSzHashFree(psh);
}

// The steps sit on both sides of the growth points: 24 keys stay in 31 buckets, the 25th makes it
// 31 * 4 - 5 = 119, then come 471 and 1879. This fits a limit of three quarters, tested before the
// insert: 24 is past 23.25, and 90 is past 89.25.
TEST(SzHash, SlotsGrowByFourTimesLessFive)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    struct {
        int nKeys;
        int nBuckets;
    } steps[] = {{24, 31}, {25, 119}, {90, 119}, {91, 471}, {354, 471}, {355, 1879}};
    int nSet = 0;
    for (const auto &step : steps) {
        for (; nSet < step.nKeys; nSet++) {
            ASSERT_GE(OLIBCSzHashSetValue(&psh, Key(nSet).c_str(), "value"), 0);
        }
        EXPECT_EQ(psh->nBuckets, step.nBuckets) << step.nKeys;
        EXPECT_EQ(psh->nUsed, step.nKeys);
    }
    // A new bucket count moves the start slots, so the keys set before each growth are looked up
    // again.
    for (int i = 0; i < nSet; i++) {
        EXPECT_STREQ(OLIBCSzHashGetValue(psh, Key(i).c_str()), "value") << i;
    }
    ExpectConsistent(psh);
    OLIBCSzHashFree(psh);
}

TEST(SzHash, StringAreaGrowsByTheAverageEntry)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    std::string sz(100, 'v');
    // key0..key3 with 100-byte values: 4 * (5 + 101) = 424 bytes; the fifth
    // needs 106 more, 88 are free: the area becomes
    // 512 + (31 - 4) * (512 / 4) + 106.
    for (int i = 0; i < 5; i++) {
        ASSERT_GE(OLIBCSzHashSetValue(&psh, Key(i).c_str(), sz.c_str()), 0);
    }
    EXPECT_EQ(psh->nBuckets, 31);
    // Four keys share the old 512 bytes, 128 apiece; the 27 buckets without a key are budgeted at
    // that size and the waiting entry is added, which makes 4074.
    EXPECT_EQ(psh->cbData, 512 + 27 * 128 + 106);
    EXPECT_EQ(psh->cbFree, psh->cbData - 5 * 106);
    ExpectConsistent(psh);
    OLIBCSzHashFree(psh);
}

TEST(SzHash, RemovedKeysAreSetAgainThroughTheirProbe)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    // Three keys in one bucket: b at start + 1, c at start + 2.
    int iA = OLIBCSzHashSetValue(&psh, "abcdefgh", "a");
    int iB = OLIBCSzHashSetValue(&psh, "efghabcd", "b");
    // Word sums: abcd + efgh = efgh + abcd = abcc + efgi = abce + efgg.
    int iC = OLIBCSzHashSetValue(&psh, "abccefgi", "c");
    EXPECT_EQ(iB, (iA + 1) % 31);
    EXPECT_EQ(iC, (iA + 2) % 31);
    // Removing b and setting c again finds c beyond the tombstone.
    const char *szB = OLIBCSzHashRemoveKey(psh, "efghabcd");
    EXPECT_STREQ(szB, "b");
    // This is a tombstone: the null key marks the entry as gone, and the kept value tells a probe
    // to go on where a slot with two nulls would end it.
    EXPECT_EQ(psh->slot[iB].szKey, nullptr);
    EXPECT_EQ(psh->slot[iB].szValue, szB);
    // Taking the tombstone at once would store the key a second time, so the probe must look
    // further before it settles.
    EXPECT_EQ(OLIBCSzHashSetValue(&psh, "abccefgi", "C"), iC);
    // A new key of that bucket takes the tombstone.
    EXPECT_EQ(OLIBCSzHashSetValue(&psh, "abceefgg", "d"), iB);
    // A tombstone in the start slot itself is not reused.
    OLIBCSzHashRemoveKey(psh, "abcdefgh");
    // The next two slots hold "d" and "c", so the key ends up in 25 + 3 = 28.
    EXPECT_EQ(OLIBCSzHashSetValue(&psh, "abcdefgh", "a"), (iA + 3) % 31);
    EXPECT_EQ(psh->nUsed, 3);
    ExpectConsistent(psh);
    OLIBCSzHashFree(psh);
}

TEST(SzHash, ResetEmptiesEverything)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    for (int i = 0; i < 10; i++) {
        OLIBCSzHashSetValue(&psh, Key(i).c_str(), "v");
    }
    OLIBCSzHashReset(psh);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(OLIBCSzHashGetValue(psh, Key(i).c_str()), nullptr);
    }
    EXPECT_EQ(OLIBCSzHashEnumKey(psh, nullptr), 0);
    EXPECT_EQ(psh->cbFree, psh->cbData);
    EXPECT_EQ(psh->pFree, Data(psh));
    EXPECT_EQ(psh->nBuckets, 31);
    ASSERT_GE(OLIBCSzHashSetValue(&psh, "new", "value"), 0);
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "new"), "value");
    ExpectConsistent(psh);
    OLIBCSzHashFree(psh);
}

TEST(SzHash, EnumKeyPushesInSlotOrder)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    // "dcba" is in slot 13, "abcd" in slot 5, "abc" in slot 29.
    OLIBCSzHashSetValue(&psh, "abc", "1");
    OLIBCSzHashSetValue(&psh, "dcba", "2");
    OLIBCSzHashSetValue(&psh, "abcd", "3");
    EXPECT_EQ(OLIBCSzHashEnumKey(psh, nullptr), 3);
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    OLIBCSzListPush(&psl, "before");
    // Keys go behind the item already in the list, in slot order and not in the order they were
    // set. With a null list address, as above, the call just counts.
    EXPECT_EQ(OLIBCSzHashEnumKey(psh, &psl), 3);
    ASSERT_EQ(psl->nItem, 4);
    EXPECT_STREQ(psl->item[1], "abcd");
    EXPECT_STREQ(psl->item[2], "dcba");
    EXPECT_STREQ(psl->item[3], "abc");
    OLIBSZLIST *pslNull = nullptr;
    EXPECT_EQ(OLIBCSzHashEnumKey(psh, &pslNull), -1);
    OLIBCSzListFree(psl);
    OLIBCSzHashFree(psh);
}

TEST(SzHash, ValuesTakenFromTheHashItselfSurviveARebuild)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    std::string sz(400, 'v');
    // This takes 4 + 401 = 405 bytes and leaves 107, while "copy" will need 5 + 401.
    OLIBCSzHashSetValue(&psh, "big", sz.c_str());
    OLIBSZHASH *pshBefore = psh;
    // 400 bytes are used, 112 free: a second copy needs a rebuild, which
    // frees the block the value is read from.
    ASSERT_GE(OLIBCSzHashSetValue(&psh, "copy", OLIBCSzHashGetValue(psh, "big")), 0);
    EXPECT_NE(psh, pshBefore);
    EXPECT_EQ(std::string(OLIBCSzHashGetValue(psh, "copy")), sz);
    // A value as a key, and a replacement by a longer own value.
    ASSERT_GE(OLIBCSzHashSetValue(&psh, "short", "s"), 0);
    // Uses up string space until 500 bytes or fewer are free, so the long replacement below meets
    // a nearly full area.
    for (int i = 0; psh->cbFree > 500; i++) {
        OLIBCSzHashSetValue(&psh, Key(i).c_str(), sz.c_str());
    }
    ASSERT_GE(OLIBCSzHashSetValue(&psh, "short", OLIBCSzHashGetValue(psh, "big")), 0);
    EXPECT_EQ(std::string(OLIBCSzHashGetValue(psh, "short")), sz);
    ExpectConsistent(psh);
    OLIBCSzHashFree(psh);
}

TEST(SzHash, RebuildFailureLeavesTheHashAsItWas)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    // These 24 entries take 182 of the 512 string bytes, so the next key needs memory for more
    // slots, not for text.
    for (int i = 0; i < 24; i++) {
        OLIBCSzHashSetValue(&psh, Key(i).c_str(), "v");
    }
    OLIBSZHASH *pshBefore = psh;
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    int r = OLIBCSzHashSetValue(&psh, "one-more", "v");
    FaultClearAll();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    EXPECT_EQ(psh, pshBefore);
    EXPECT_EQ(psh->nUsed, 24);
    EXPECT_EQ(psh->nBuckets, 31);
    EXPECT_EQ(OLIBCSzHashGetValue(psh, "one-more"), nullptr);
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "key23"), "v");
    ExpectConsistent(psh);
    OLIBCSzHashFree(psh);
}

TEST(SzHash, TombstonesDoNotBlockAFullProbe)
{
    // Set and remove many keys in a small table: no key is held for long,
    // so only the string area forces rebuilds; lookups of absent keys must
    // still end.
    OLIBSZHASH *psh = OLIBCSzHashAllocator(5, 64);
    for (int i = 0; i < 200; i++) {
        ASSERT_GE(OLIBCSzHashSetValue(&psh, Key(i).c_str(), "v"), 0);
        EXPECT_NE(OLIBCSzHashRemoveKey(psh, Key(i).c_str()), nullptr);
        // Once the five slots hold tombstones, no free slot ends the probe; it has to stop after
        // one round.
        EXPECT_EQ(OLIBCSzHashGetValue(psh, "absent"), nullptr);
    }
    EXPECT_EQ(psh->nUsed, 0);
    OLIBCSzHashFree(psh);

    psh = OLIBCSzHashAllocator(1, 16);
    ASSERT_EQ(OLIBCSzHashSetValue(&psh, "a", "1"), 0);
    OLIBCSzHashRemoveKey(psh, "a");
    // The only slot is the start slot's tombstone.
    ASSERT_EQ(OLIBCSzHashSetValue(&psh, "b", "2"), 0);
    // "b" holds the single slot, so "c" needs a larger table. Four times less five would be -1 for
    // one bucket, so the new size cannot come from that rule alone.
    ASSERT_GE(OLIBCSzHashSetValue(&psh, "c", "3"), 0);
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "b"), "2");
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "c"), "3");
    OLIBCSzHashFree(psh);
}

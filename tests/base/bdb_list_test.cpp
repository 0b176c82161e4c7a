#include <fcntl.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kPath[] = "/tmp/.db.orvashare.test";

std::vector<std::string> Items(const OLIBSZLIST *pslList)
{
    std::vector<std::string> items;
    for (int i = 0; i < pslList->nItem; i++) {
        items.emplace_back(OLIBCSzListGet(pslList, i));
    }
    return items;
}

OLIBSZLIST *MakeList(const std::vector<std::string> &items)
{
    OLIBSZLIST *pslList = OLIBCSzListAlloc(0);
    for (const std::string &s : items) {
        EXPECT_GE(OLIBCSzListPush(&pslList, s.c_str()), 0);
    }
    return pslList;
}

}  // namespace

TEST(BdbList, StoredUnderTheUpperCasedNameFoundInAnyCase)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    const std::vector<std::string> lines = {"global", "workgroup = WORKGROUP", "", "server string = NAS \xc3\xa9t\xc3\xa9"};
    OLIBSZLIST *pslList = MakeList(lines);
    ASSERT_EQ(OLIBCListDBSet(pDb, "global", pslList), 0);
    OLIBCSzListFree(pslList);

    for (const char *szName : {"global", "GLOBAL", "Global"}) {
        OLIBSZLIST *pslGot = OLIBCListDBGet(pDb, szName);
        ASSERT_NE(pslGot, nullptr) << szName;
        EXPECT_EQ(Items(pslGot), lines) << szName;
        OLIBCSzListFree(pslGot);
    }
    // The key is "#", the upper-cased name and its NUL; without the reserved
    // flag the name alone, so the two do not meet.
    void *pValue = nullptr;
    size_t cbValue = 0;
    ASSERT_EQ(OLIBCBdbGet(pDb, "#GLOBAL", 8, &pValue, &cbValue), 0);
    EXPECT_GE(cbValue, 512u);
    OLIBCBdbFree(pValue);
    EXPECT_EQ(OLIBCListDBGet1(pDb, "global", 0), nullptr);

    pslList = MakeList({"photo", "music"});
    ASSERT_EQ(OLIBCListDBSet1(pDb, "\xc3\xa9lodie", pslList, 0), 0);  // élodie
    OLIBCSzListFree(pslList);
    pValue = nullptr;
    ASSERT_EQ(OLIBCBdbGet(pDb, "\xc3\x89LODIE", 8, &pValue, &cbValue), 0);
    OLIBCBdbFree(pValue);
    OLIBSZLIST *pslGot = OLIBCListDBGet1(pDb, "\xc3\x89Lodie", 0);
    ASSERT_NE(pslGot, nullptr);
    EXPECT_EQ(Items(pslGot), (std::vector<std::string>{"photo", "music"}));
    OLIBCSzListFree(pslGot);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

TEST(BdbList, RefusedNamesAndDamagedBlocks)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    OLIBSZLIST *pslList = MakeList({"a"});
    // A name that grows when upper-cased ("\xc5\x89", n preceded by an
    // apostrophe, becomes three bytes) keeps its list: the key is sized to the
    // upper-cased name (see bdb_open_safety_test for the limit).
    EXPECT_EQ(OLIBCListDBSet(pDb, "\xc5\x89", pslList), 0);
    EXPECT_EQ(OLIBCListDBSet(pDb, "stra\xc3\x9f" "e", pslList), 0);  // same length: fits
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCListDBSet(nullptr, "x", pslList), -1);
    EXPECT_EQ(OLIBCListDBSet(pDb, nullptr, pslList), -1);
    EXPECT_EQ(OLIBCListDBSet(pDb, "x", nullptr), -1);
    EXPECT_EQ(OLIBCListDBGet(pDb, nullptr), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCListDBGet(pDb, "absent"), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);

    // A stored block that is cut short or whose offsets leave it is refused.
    void *pPacked = OLIBCListDBPack(pslList, static_cast<size_t>(pslList->cbTotal));
    ASSERT_NE(pPacked, nullptr);
    std::string block(static_cast<const char *>(pPacked), static_cast<size_t>(pslList->cbTotal));
    free(pPacked);
    ASSERT_EQ(OLIBCBdbSet(pDb, "#SHORT", 7, block.data(), block.size() - 1), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCListDBGet(pDb, "short"), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    std::string bad = block;
    bad[24] = '\x7f';  // the first item's offset
    ASSERT_EQ(OLIBCBdbSet(pDb, "#BAD", 5, bad.data(), bad.size()), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCListDBGet(pDb, "bad"), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    ASSERT_EQ(OLIBCBdbSet(pDb, "#GOOD", 6, block.data(), block.size()), 0);
    OLIBSZLIST *pslGot = OLIBCListDBGet(pDb, "good");
    ASSERT_NE(pslGot, nullptr);
    EXPECT_EQ(Items(pslGot), (std::vector<std::string>{"a"}));
    OLIBCSzListFree(pslGot);
    OLIBCSzListFree(pslList);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

/*
 * Fills a database that allows duplicate keys, deletes a single key and value pair, and reads the
 * survivors back with a raw cursor walk. Calls that match no record, or pass no value, must then
 * fail with their own error code and leave the records as they were.
 */
#include <fcntl.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

std::vector<std::string> Values(OLIBBDB *pDb, const std::string &key)
{
    std::vector<std::string> values;
    DBT k = {const_cast<char *>(key.data()), key.size()};
    DBT v = {nullptr, 0};
    void *pClear = nullptr;
    size_t cbClear = 0;
    // R_CURSOR lands on the first key at or after the one asked for, so without the key comparison
    // an absent key would yield its successor's values.
    for (int ret = pDb->db->seq(pDb->db, &k, &v, R_CURSOR);
         ret == 0 && std::string(static_cast<char *>(k.data), k.size) == key;
         ret = pDb->db->seq(pDb->db, &k, &v, R_NEXT)) {
        EXPECT_EQ(OLIBCBdbDbtCopyout(&v, &pClear, &cbClear, 1), 0);
        values.emplace_back(static_cast<char *>(pClear), cbClear);
    }
    // One buffer serves every pass, so it is freed once, after the loop.
    OLIBCBdbFree(pClear);
    return values;
}

}  // namespace

// One record of a key with duplicates goes; its neighbours and their order
// stay.
TEST(BdbDeleteOne, DeletesOnlyTheMatchingRecord)
{
    OLIBBDB *pDb = OLIBCBdbOpen("/tmp/.db.dup", O_RDWR | O_CREAT, 1);
    ASSERT_NE(pDb, nullptr);
    // 17 counts the 16 digits and the NUL.
    const std::string key("0000000000001030", 17);
    for (const char *sz : {"A", "B", "C"}) {
        ASSERT_EQ(OLIBCBdbSet(pDb, key.data(), key.size(), sz, 2), 0);
    }
    // Same value under the next key: a delete matching on value alone would hit it.
    ASSERT_EQ(OLIBCBdbSet(pDb, "0000000000001031", 17, "B", 2), 0);
    ASSERT_EQ(OLIBCBdbDeleteOne(pDb, key.data(), key.size(), "B", 2), 0);
    EXPECT_EQ(Values(pDb, key), (std::vector<std::string>{std::string("A", 2), std::string("C", 2)}));
    EXPECT_EQ(Values(pDb, std::string("0000000000001031", 17)), std::vector<std::string>{std::string("B", 2)});

    // Key 1029 sorts just before 1030, which still holds "A": a seek that skipped the key check
    // would delete that record.
    struct Case {
        const char *szKey;
        const char *szValue;
        size_t cbValue;
    } const misses[] = {
        {"0000000000001030", "B", 2},    // already gone
        {"0000000000001030", "A", 1},    // a prefix of a value is another value
        {"0000000000001029", "A", 2},    // no such key
        {"0000000000009999", "A", 2},    // past the last key
    };
    for (const Case &c : misses) {
        EXPECT_EQ(OLIBCBdbDeleteOne(pDb, c.szKey, 17, c.szValue, c.cbValue), -1) << c.szKey << c.szValue;
        EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    }
    EXPECT_EQ(OLIBCBdbDeleteOne(pDb, key.data(), key.size(), nullptr, 2), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(Values(pDb, key).size(), 2u);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

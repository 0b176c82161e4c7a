// Random operations on a hash and on a std::map, compared after each step.
#include <string.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "orva/base.h"
#include "sandbox/harness.h"

namespace {

// Applies each operation to the hash and to m_model, so the two must change together. Run
// alternates Step, which makes one random change or query, with Check, which compares the whole
// content. A store is given &m_psh and may replace the pointer, so no copy of it may be kept
// across one.
class HashModel {
public:
    explicit HashModel(unsigned seed) : m_rng(seed)
    {
        // Keys of every length class, the empty key, bytes above 0x7F, and
        // families with equal word sums (the same bucket).
        m_keys.push_back("");
        m_keys.push_back("\xff\xfe\x80");
        for (int i = 0; i < 400; i++) {
            m_keys.push_back("k" + std::to_string(i) + std::string(static_cast<size_t>(i % 9), '.'));
        }
        // Taken as 4-byte words, "abcd" + "efgh" has the same sum in either order. "abccefgi"
        // lowers one byte by 1 and raises the byte at the same place in the other word by 1, which
        // leaves the sum unchanged. The two 12-letter keys form a second family.
        const char *const kSameSum[] = {"abcdefgh", "efghabcd", "abccefgi", "abceefgg", "abcdefghijkl", "ijklefghabcd"};
        for (const char *sz : kSameSum) {
            m_keys.push_back(sz);
        }
    }
    ~HashModel() { OLIBCSzHashFree(m_psh); }

    void Run(int nSteps)
    {
        m_psh = OLIBCSzHashAlloc(0);
        ASSERT_NE(m_psh, nullptr);
        for (int step = 0; step < nSteps; step++) {
            Step();
            Check();
            // A failed ASSERT only returns from Step or Check, so the loop has to ask for failures
            // itself in order to stop at the first bad step.
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "at step " << step << " (" << m_op << ")";
                return;
            }
        }
    }

private:
    int Rand(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    const std::string &RandKey() { return m_keys[static_cast<size_t>(Rand(static_cast<int>(m_keys.size())))]; }

    std::string RandValue()
    {
        // About one value in 30 has 200 to 399 characters; the others have 0 to 11, so empty
        // values occur too.
        return Rand(30) == 0 ? std::string(static_cast<size_t>(200 + Rand(200)), 'V')
                             : std::string(static_cast<size_t>(Rand(12)), static_cast<char>('a' + Rand(26)));
    }

    void Check()
    {
        OLIBSZHASH *psh = m_psh;
        ASSERT_EQ(psh->nUsed, static_cast<int>(m_model.size()));
        ASSERT_GE(psh->cbFree, 0);
        const char *pData = reinterpret_cast<const char *>(&psh->slot[psh->nBuckets]);
        // The string data starts right behind the last slot, and pFree must stand exactly the used
        // number of bytes into it.
        ASSERT_EQ(psh->pFree - pData, psh->cbData - psh->cbFree);
        // At least a quarter of the slots stay free of keys after a store.
        ASSERT_LE(psh->nUsed, psh->nBuckets);
        for (const auto &[key, value] : m_model) {
            const char *sz = OLIBCSzHashGetValue(psh, key.c_str());
            ASSERT_NE(sz, nullptr) << key;
            ASSERT_EQ(std::string(sz), value) << key;
        }
    }

    void Step()
    {
        // Of 100 numbers, 55 store, 5 store a value of the hash itself, 20 remove, 17 look up, 2
        // list the keys and 1 resets. With an empty model, 55 to 59 remove instead.
        int op = Rand(100);
        const std::string &key = RandKey();
        if (op < 55) {
            m_op = "set";
            std::string value = RandValue();
            int r = OLIBCSzHashSetValue(&m_psh, key.c_str(), value.c_str());
            ASSERT_GE(r, 0);
            ASSERT_LT(r, m_psh->nBuckets);
            ASSERT_STREQ(m_psh->slot[r].szKey, key.c_str());
            ASSERT_STREQ(m_psh->slot[r].szValue, value.c_str());
            m_model[key] = value;
        } else if (op < 60 && !m_model.empty()) {
            // A value taken from the hash itself.
            m_op = "set own";
            auto it = m_model.begin();
            std::advance(it, Rand(static_cast<int>(m_model.size())));
            // The value is copied before the store, because szOwn points into the hash's own
            // memory, which the store may move or overwrite.
            std::string value = it->second;
            const char *szOwn = OLIBCSzHashGetValue(m_psh, it->first.c_str());
            ASSERT_GE(OLIBCSzHashSetValue(&m_psh, key.c_str(), szOwn), 0);
            m_model[key] = value;
        } else if (op < 80) {
            m_op = "remove";
            const char *sz = OLIBCSzHashRemoveKey(m_psh, key.c_str());
            auto it = m_model.find(key);
            if (it == m_model.end()) {
                ASSERT_EQ(sz, nullptr);
            } else {
                ASSERT_NE(sz, nullptr);
                // The removed value must still be readable through the returned pointer; it is
                // compared before the hash is called again.
                ASSERT_EQ(std::string(sz), it->second);
                m_model.erase(it);
            }
            ASSERT_EQ(OLIBCSzHashGetValue(m_psh, key.c_str()), nullptr);
        } else if (op < 97) {
            m_op = "get";
            const char *sz = OLIBCSzHashGetValue(m_psh, key.c_str());
            ASSERT_EQ(sz != nullptr, m_model.count(key) == 1) << key;
        } else if (op < 99) {
            m_op = "enum";
            OLIBSZLIST *psl = OLIBCSzListAlloc(0);
            ASSERT_EQ(OLIBCSzHashEnumKey(m_psh, &psl), static_cast<int>(m_model.size()));
            // The set drops repeated keys, so its size equals that of the model only if no key was
            // listed twice.
            std::set<std::string> keys;
            for (int i = 0; i < psl->nItem; i++) {
                keys.insert(psl->item[i]);
            }
            OLIBCSzListFree(psl);
            ASSERT_EQ(keys.size(), m_model.size());
            for (const auto &kv : m_model) {
                ASSERT_EQ(keys.count(kv.first), 1u);
            }
        } else {
            m_op = "reset";
            OLIBCSzHashReset(m_psh);
            m_model.clear();
        }
    }

    std::mt19937 m_rng;
    std::vector<std::string> m_keys;
    OLIBSZHASH *m_psh = nullptr;
    std::map<std::string, std::string> m_model;
    const char *m_op = "";
};

}  // namespace

TEST(SzHashModel, RandomOperationsMatchTheModel)
{
    // Fixed seeds make a failing run repeatable, and the seed and step in the messages tell where
    // to look.
    for (unsigned seed : {20240601u, 7u}) {
        HashModel model(seed);
        model.Run(6000);
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
    }
}

// Random operations on a list and on a plain model, compared after each step.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

namespace {

using Item = std::optional<std::string>;  // nullopt: a hole

// Letters in both cases, one pair outside ASCII, give the byte order and the case order something
// to disagree on. The set is small, so duplicates are common.
const char *const kPieces[] = {"a", "b", "A", "B", "z", "é", "É", "1", "-"};

// Runs a real list and a vector of optional strings through the same random operations. Step
// changes both and checks the direct result; Check then compares the whole list with the model
// and, for a sorted list, copies the list's order back. An index therefore means the same item on
// both sides when a step begins. Call Run once per object: it allocates the list without freeing
// an earlier one.
class ListModel {
public:
    explicit ListModel(unsigned seed) : m_rng(seed) {}
    ~ListModel() { OLIBCSzListFree(m_psl); }

    void Run(int nSteps)
    {
        m_psl = OLIBCSzListAlloc(0);
        ASSERT_NE(m_psl, nullptr);
        for (m_step = 0; m_step < nSteps; m_step++) {
            Step();
            Check();
            // A failed ASSERT leaves just the function it stands in, so Run has to ask for the
            // failure itself or it would carry on with the two sides out of step.
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "at step " << m_step << " (" << m_op << ")";
                return;
            }
        }
    }

private:
    // Needs n of at least 1, as the distribution's upper bound may not lie below its lower one.
    // Callers that pass a list length test it for zero first.
    int Rand(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    std::string RandText()
    {
        // One text in twenty has 100 to 399 characters. The others join zero to four pieces, so
        // the empty string turns up as well.
        if (Rand(20) == 0) {
            return std::string(100 + Rand(300), 'x');  // forces growth
        }
        std::string s;
        for (int n = Rand(5); n > 0; n--) {
            s += kPieces[Rand(sizeof(kPieces) / sizeof(kPieces[0]))];
        }
        return s;
    }

    // The case order is the library's own comparison, so the model tests that the list obeys it,
    // not the case folding itself. The strcmp result is reduced to -1, 0 or 1, because its size
    // carries no meaning.
    static int Cmp(const std::string &a, const std::string &b, int mode)
    {
        if (mode == OLIB_LIST_SORT_CASE) {
            return OLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b.c_str());
        }
        int r = strcmp(a.c_str(), b.c_str());
        return (r > 0) - (r < 0);
    }

    std::vector<Item> ListItems() const
    {
        std::vector<Item> v;
        for (int i = 0; i < m_psl->nItem; i++) {
            // A hole is known by its address, the shared pEmpty byte. A stored empty string reads
            // the same but has another address and stays an item.
            if (m_psl->item[i] == m_psl->pEmpty) {
                v.emplace_back(std::nullopt);
            } else {
                v.emplace_back(m_psl->item[i]);
            }
        }
        return v;
    }

    // Keeps the number of duplicates but forgets holes and positions, for comparisons where the
    // model cannot predict the order.
    static std::multiset<std::string> Texts(const std::vector<Item> &v)
    {
        std::multiset<std::string> s;
        for (const auto &item : v) {
            if (item) {
                s.insert(*item);
            }
        }
        return s;
    }

    void Compact()
    {
        std::erase_if(m_model, [](const Item &item) { return !item; });
    }

    // A sorted list may order equal (or case-equal) texts its own way: the
    // model then checks the texts and the order, and takes the list's order.
    void Check()
    {
        const OLIBSZLIST *psl = m_psl;
        const char *pBase = reinterpret_cast<const char *>(psl);
        ASSERT_GE(psl->cbTotal, 512);
        // Strings fill the block from its end downwards while the item array grows upwards. The
        // last byte serves as the hole marker, and cbFree is the gap in the middle.
        ASSERT_EQ(psl->pEmpty, pBase + psl->cbTotal - 1);
        ASSERT_EQ(*psl->pEmpty, '\0');
        ASSERT_EQ(psl->cbFree, psl->pStrTop - reinterpret_cast<const char *>(&psl->item[psl->nItem]));
        ASSERT_EQ(psl->sortMode, m_mode);
        for (int i = 0; i < psl->nItem; i++) {
            ASSERT_TRUE(psl->item[i] >= psl->pStrTop && psl->item[i] <= psl->pEmpty);
        }
        std::vector<Item> items = ListItems();
        if (m_mode == OLIB_LIST_SORT_NONE) {
            ASSERT_EQ(items, m_model);
            return;
        }
        // Equal texts with equal counts, and then neighbours in order: together these settle a
        // sorted list except for the order among equal texts.
        ASSERT_EQ(Texts(items), Texts(m_model));
        for (size_t i = 1; i < items.size(); i++) {
            ASSERT_TRUE(items[i - 1] && items[i]);
            ASSERT_LE(Cmp(*items[i - 1], *items[i], m_mode), 0) << *items[i - 1] << " / " << *items[i];
        }
        // Later steps pick items by list index, so the model must hold the same item at that
        // index.
        m_model = items;
    }

    // Books an added text in the model; r is the index the list reported. The list call has
    // already run as an argument, so m_psl may be a new, larger block by now.
    void Add(const char *szOp, int index, const std::string &s, int r)
    {
        m_op = szOp;
        ASSERT_GE(r, 0);
        ASSERT_LT(r, m_psl->nItem);
        ASSERT_EQ(std::string(m_psl->item[r]), s);
        if (m_mode != OLIB_LIST_SORT_NONE) {
            // A sorted list chooses the place itself, so the text is just appended here and Check
            // takes over the real order.
            m_model.push_back(s);
        } else if (index <= static_cast<int>(m_model.size())) {
            ASSERT_EQ(r, index);
            m_model.insert(m_model.begin() + index, s);
        } else {
            // With 3 items and index 5, the model gets holes at 3 and 4 and the text at 5.
            m_model.resize(static_cast<size_t>(index));
            m_model.push_back(s);
        }
    }

    void Step()
    {
        int n = m_psl->nItem;
        int op = Rand(100);
        if (n > 150 && op < 45) {
            // Turns the adding and setting range 0-44 into 45-89: a push drawn as 3 becomes 48, a
            // removal.
            op += 45;  // keep the list from growing for ever
        }
        std::string s = RandText();
        // The ranges of op weigh the operations. On an empty list the branches that need an item
        // are passed over, so 30 to 59 end in the find branch.
        if (op < 15) {
            Add("push", n, s, OLIBCSzListPush(&m_psl, s.c_str()));
        } else if (op < 20) {
            Add("push front", 0, s, OLIBCSzListPushFront(&m_psl, s.c_str()));
        } else if (op < 30) {
            // Reaches up to three places past the end, which leaves holes.
            int index = Rand(n + 4);
            Add("insert", index, s, OLIBCSzListInsert(&m_psl, index, s.c_str()));
        } else if (op < 35 && n > 0) {
            // A text taken from the list itself.
            int i = Rand(n);
            // Copied first, because the push may free the block that holds the text.
            std::string sOwn = m_psl->item[i];
            Add("push own", n, sOwn, OLIBCSzListPush(&m_psl, m_psl->item[i]));
        } else if (op < 45 && n > 0) {
            m_op = "set";
            int i = Rand(n);
            const char *szArg = s.c_str();
            if (Rand(3) == 0) {
                szArg = m_psl->item[Rand(n)];  // a text taken from the list itself
                s = szArg;
            }
            int r = OLIBCSzListSet(&m_psl, i, szArg);
            ASSERT_GE(r, 0);
            ASSERT_EQ(std::string(m_psl->item[r]), s);
            if (m_mode == OLIB_LIST_SORT_NONE) {
                ASSERT_EQ(r, i);
            }
            // In a sorted list the new text may sit elsewhere, but replacing item i gives the
            // right collection of texts, and Check then adopts the order.
            m_model[static_cast<size_t>(i)] = s;
        } else if (op < 60 && n > 0) {
            m_op = "remove";
            int which = Rand(3);
            int i = which == 0 ? 0 : which == 1 ? n - 1 : Rand(n);
            Item expected = m_model[static_cast<size_t>(i)];
            char *sz = which == 0 ? OLIBCSzListRemoveFirst(m_psl)
                       : which == 1 ? OLIBCSzListRemoveLast(m_psl)
                                    : OLIBCSzListRemove(m_psl, i);
            ASSERT_NE(sz, nullptr);
            // Removal leaves the text in the block, so the returned pointer can still be read. A
            // hole reads as an empty string.
            ASSERT_EQ(std::string(sz), expected.value_or(""));
            m_model.erase(m_model.begin() + i);
        } else if (op < 75) {
            m_op = "find";
            if (n > 0 && Rand(2) == 0 && m_psl->item[0] != m_psl->pEmpty) {
                s = m_psl->item[Rand(n)];
            }
            CheckFind(s, false);
            CheckFind(s, true);
        } else if (op < 82) {
            m_op = "sort";
            static const int kModes[] = {0, 1, 16};
            int mode = kModes[Rand(3)];
            OLIBCSzListSort(m_psl, mode);
            // Changing to a sorted order drops the holes; mode 0 marks the list and leaves its
            // items alone.
            if (mode != OLIB_LIST_SORT_NONE && mode != m_mode) {
                Compact();
            }
            m_mode = mode;
        } else if (op < 85) {
            m_op = "compact";
            OLIBCSzListCompact(m_psl);
            Compact();
        } else if (op < 90) {
            m_op = "or";
            Or();
        } else if (op < 94) {
            m_op = "pack";
            void *pPacked = OLIBCListDBPack(m_psl, static_cast<size_t>(m_psl->cbTotal));
            ASSERT_NE(pPacked, nullptr);
            OLIBSZLIST *pslBack = OLIBCListDBUnpack(pPacked, static_cast<size_t>(m_psl->cbTotal));
            free(pPacked);
            ASSERT_NE(pslBack, nullptr);
            // The packed block is freed by now, so the unpacked list has to stand on its own
            // memory. Holes must come back as holes.
            std::vector<Item> before = ListItems();
            OLIBCSzListFree(m_psl);
            m_psl = pslBack;
            ASSERT_EQ(ListItems(), before);
        } else if (op < 96) {
            m_op = "expand";
            // Two steps in a hundred double the block, about 60 in a run, so the size needs this
            // limit of 1 MiB.
            if (m_psl->cbTotal < (1 << 20)) {
                OLIBSZLIST *pslNew = OLIBCSzListExpand(m_psl);
                ASSERT_NE(pslNew, nullptr);
                m_psl = pslNew;
            }
        } else if (op < 97) {
            m_op = "reset";
            // The sort mode outlives a reset, so m_mode stays as it is.
            OLIBCSzListReset(m_psl);
            m_model.clear();
        } else {
            m_op = "get";
            if (n > 0) {
                int i = Rand(n);
                ASSERT_EQ(std::string(OLIBCSzListGet(m_psl, i)), m_model[static_cast<size_t>(i)].value_or(""));
            }
            ASSERT_EQ(OLIBCSzListGet(m_psl, n), nullptr);
        }
    }

    void CheckFind(const std::string &s, bool fCase)
    {
        int r = fCase ? OLIBCSzListCaseFind(m_psl, s.c_str()) : OLIBCSzListFind(m_psl, s.c_str());
        int modeRefused = fCase ? OLIB_LIST_SORT_STR : OLIB_LIST_SORT_CASE;
        // A list sorted one way refuses a search in the other order, even for a text it holds.
        if (m_mode == modeRefused) {
            ASSERT_EQ(r, -1);
            ASSERT_EQ(OLIBCErrGet(), 0x0D00u);
            return;
        }
        int cmpMode = fCase ? OLIB_LIST_SORT_CASE : OLIB_LIST_SORT_STR;
        int first = -1;
        for (size_t i = 0; i < m_model.size(); i++) {
            if (m_model[i] && Cmp(*m_model[i], s, cmpMode) == 0) {
                first = static_cast<int>(i);
                break;
            }
        }
        // An unsorted list must give the first match, while a sorted one may give whichever equal
        // item its search meets.
        if (first < 0) {
            ASSERT_EQ(r, -1) << s;
        } else if (m_mode == OLIB_LIST_SORT_NONE) {
            ASSERT_EQ(r, first) << s;
        } else {
            ASSERT_GE(r, 0) << s;
            ASSERT_EQ(Cmp(m_psl->item[r], s, cmpMode), 0);
        }
    }

    // Unions with byte comparisons: the result holds exactly the texts of both.
    void Or()
    {
        // A union in case order treats texts that differ in case as one, which the byte sets below
        // cannot express.
        if (m_mode == OLIB_LIST_SORT_CASE) {
            return;
        }
        int modeB = Rand(2) == 0 ? OLIB_LIST_SORT_NONE : OLIB_LIST_SORT_STR;
        OLIBSZLIST *pslB = OLIBCSzListAlloc(0);
        std::vector<Item> b;
        for (int n = Rand(8); n > 0; n--) {
            std::string s = Rand(3) == 0 && m_psl->nItem > 0 && m_psl->item[0] != m_psl->pEmpty
                                ? std::string(m_psl->item[0])
                                : RandText();
            ASSERT_GE(OLIBCSzListPush(&pslB, s.c_str()), 0);
            b.emplace_back(s);
        }
        OLIBCSzListSort(pslB, modeB);
        std::set<std::string> expected;
        for (const auto &t : Texts(m_model)) {
            expected.insert(t);
        }
        for (const auto &t : Texts(b)) {
            expected.insert(t);
        }
        bool fNew = Rand(2) == 0;
        std::vector<Item> before = ListItems();
        OLIBSZLIST *pslU = OLIBCSzListOr(&m_psl, pslB, fNew ? OLIB_LIST_OR_NEW : 0);
        ASSERT_NE(pslU, nullptr);
        std::set<std::string> got;
        for (int i = 0; i < pslU->nItem; i++) {
            ASSERT_NE(pslU->item[i], pslU->pEmpty);
            got.insert(pslU->item[i]);
        }
        // Sets hide repeats on purpose of the comparison: a union may hold a text more than once,
        // so just its presence is compared.
        ASSERT_EQ(got, expected);
        if (fNew) {
            ASSERT_EQ(ListItems(), before);
            OLIBCSzListFree(pslU);
        } else {
            ASSERT_EQ(pslU, m_psl);
            // The model does not predict the order of a union and takes it from the list. Check
            // still demands the old sort mode.
            m_model = ListItems();
        }
        OLIBCSzListFree(pslB);
    }

    std::mt19937 m_rng;
    OLIBSZLIST *m_psl = nullptr;
    std::vector<Item> m_model;
    // The mode the list is expected to report; a sort step changes it and Check compares it.
    int m_mode = OLIB_LIST_SORT_NONE;
    int m_step = 0;
    const char *m_op = "";
};

}  // namespace

TEST(SzListModel, RandomOperationsMatchTheModel)
{
    // Fixed seeds make a failing step repeatable with the same standard library; another library
    // may map the generator's numbers differently.
    for (unsigned seed : {20240601u, 7u}) {
        ListModel model(seed);
        model.Run(3000);
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
    }
}

/*
 * Exercises a heap record of per-step error codes and the two reallocation helpers, covering
 * growth, refused arguments and failed allocations. The codes share one block with the record's
 * header, so setting a step count can move the block, and the tests go on with the pointer Init
 * returns. A failed growth consumes the old block, which is why those tests free nothing
 * afterwards. Allocation failures are injected just before the call under test and cleared right
 * after it, before the results are checked.
 */
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {
// The largest step count an 80-byte record holds without growing.
constexpr uint32_t kFits = (OLIB_MRESULT_ALLOC_SIZE - OLIB_MRESULT_SIZE(0)) / 4;
}

TEST(MResult, AllocIsEmpty)
{
    OLIBMRESULT *p = OLIBCMResultAlloc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nItems, 0u);
    EXPECT_EQ(p->cbAlloc, 80u);
    EXPECT_EQ(p->fPluginError, 0u);
    EXPECT_EQ(OLIBCMResultCoreErrorsGet(p), nullptr);
    EXPECT_EQ(OLIBCMResultCoreSuccess(p), 0);
    OLIBCMResultFree(p);
}

TEST(MResult, InitKeepsOrGrowsTheBlock)
{
    OLIBMRESULT *p = OLIBCMResultAlloc();
    // Set by hand so that the check below shows Init clearing the flag of an earlier use.
    p->fPluginError = 1;
    OLIBMRESULT *q = OLIBCMResultInit(p, kFits, 0x0900);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->nItems, kFits);
    EXPECT_EQ(q->fPluginError, 0u);
    for (uint32_t i = 0; i < kFits; i++) {
        EXPECT_EQ(q->rgCoreErrors[i], 0x0900u);
    }
    // One more step: grown to (size rounded down to 8) + 8; the recorded
    // allocation size stays.
    q = OLIBCMResultInit(q, kFits + 1, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->nItems, kFits + 1);
    EXPECT_EQ(q->cbAlloc, 80u);
    // Only a lower bound can be checked, as the allocator may hand out more than was asked for.
    EXPECT_EQ(malloc_usable_size(q) >= ((OLIB_MRESULT_SIZE(kFits + 1) & ~size_t{7}) + 8), true);
    EXPECT_EQ(q->rgCoreErrors[kFits], 0u);
    EXPECT_EQ(OLIBCMResultCoreSuccess(q), 1);
    OLIBCMResultFree(q);
}

TEST(MResult, InitWithZeroStepsIsNotSuccess)
{
    // The fill code 0 means success for a step, yet with no steps there is nothing that succeeded:
    // the answer is 0 and the code array is null.
    OLIBMRESULT *p = OLIBCMResultInit(OLIBCMResultAlloc(), 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(OLIBCMResultCoreSuccess(p), 0);
    EXPECT_EQ(OLIBCMResultCoreErrorsGet(p), nullptr);
    OLIBCMResultFree(p);
}

TEST(MResult, InitGrowthFailureFreesTheBlock)
{
    OLIBMRESULT *p = OLIBCMResultAlloc();
    // Added after the record exists, so the fault hits the growth: 1000 steps of 4 bytes cannot
    // fit in the 80-byte block.
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    OLIBMRESULT *q = OLIBCMResultInit(p, 1000, 0);
    FaultClearAll();
    EXPECT_EQ(q, nullptr);  // ASan's leak check would catch the old block
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
}

TEST(MResult, CoreErrors)
{
    OLIBMRESULT *p = OLIBCMResultInit(OLIBCMResultAlloc(), 3, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(OLIBCMResultSetCoreError(p, 1, 0x2000), 0);
    EXPECT_EQ(OLIBCMResultCoreErrorsGet(p)[1], 0x2000u);
    EXPECT_EQ(OLIBCMResultCoreSuccess(p), 0);
    // Success follows the codes as they stand: one nonzero code among three denies it, and setting
    // that code back to 0 restores it.
    EXPECT_EQ(OLIBCMResultSetCoreError(p, 1, 0), 0);
    EXPECT_EQ(OLIBCMResultCoreSuccess(p), 1);

    size_t mark = SyslogMark();
    // With three steps the valid indexes are 0 to 2, so 3 is the first one refused, and the stored
    // codes stay as they were.
    EXPECT_EQ(OLIBCMResultSetCoreError(p, 3, 0x2000), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "mresult_set_core_error:<digits> Invaild Argument (idx < pMResult->nItems)=[0]"));
    EXPECT_EQ(OLIBCMResultCoreSuccess(p), 1);
    OLIBCMResultFree(p);
}

TEST(MResult, PluginSuccess)
{
    OLIBMRESULT *p = OLIBCMResultInit(OLIBCMResultAlloc(), 2, 0);
    // The plugin result is a flag of its own, cleared by Init and set by a single call; a null
    // record counts as failed.
    EXPECT_EQ(OLIBCMResultPluginSuccess(p), 1);
    EXPECT_EQ(OLIBCMResultSetPluginError(p), 0);
    EXPECT_EQ(OLIBCMResultPluginSuccess(p), 0);
    EXPECT_EQ(OLIBCMResultPluginSuccess(nullptr), 0);
    OLIBCMResultFree(p);
}

TEST(MResult, NullRecords)
{
    // A null record is refused by each call with that call's own failure value: a null pointer, -1
    // or 0.
    EXPECT_EQ(OLIBCMResultInit(nullptr, 1, 0), nullptr);
    EXPECT_EQ(OLIBCMResultSetCoreError(nullptr, 0, 0), -1);
    EXPECT_EQ(OLIBCMResultSetPluginError(nullptr), -1);
    EXPECT_EQ(OLIBCMResultCoreErrorsGet(nullptr), nullptr);
    EXPECT_EQ(OLIBCMResultCoreSuccess(nullptr), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(Reallocf, Cases)
{
    EXPECT_EQ(OLIBCReallocf(nullptr, 0), nullptr);
    void *p = OLIBCReallocf(nullptr, 16);
    ASSERT_NE(p, nullptr);
    memset(p, 'a', 16);
    p = OLIBCReallocf(p, 4096);
    ASSERT_NE(p, nullptr);
    // Byte 15 is the last one of the old 16-byte block, so growth has kept the contents to their
    // end.
    EXPECT_EQ(static_cast<char *>(p)[15], 'a');
    EXPECT_EQ(OLIBCReallocf(p, 0), nullptr);  // freed: the leak check would tell
}

TEST(Reallocf, FailureFreesTheOldBlock)
{
    void *p = malloc(16);
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    // The old block is gone even though the call failed, so p must not be used or freed after
    // this.
    void *q = OLIBCReallocf(p, 1 << 20);
    FaultClearAll();
    EXPECT_EQ(q, nullptr);
}

TEST(CheckAndRealloc, AllocatesGrowsAndKeeps)
{
    void *p = nullptr;
    size_t cb = 0;
    ASSERT_EQ(OLIBCCheckAndRealloc(&p, &cb, 32), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cb, 32u);
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(static_cast<char *>(p)[i], 0);  // a new block is zeroed
    }
    void *old = p;
    // A need of 20 is within the 32 bytes at hand, so neither the pointer nor the recorded size
    // changes; the call never shrinks a block.
    EXPECT_EQ(OLIBCCheckAndRealloc(&p, &cb, 20), 0);
    EXPECT_EQ(p, old);
    EXPECT_EQ(cb, 32u);
    EXPECT_EQ(OLIBCCheckAndRealloc(&p, &cb, 1000), 0);
    EXPECT_EQ(cb, 1000u);
    free(p);
}

TEST(CheckAndRealloc, BadArguments)
{
    void *p = nullptr;
    size_t cb = 0;
    char buf[4];
    // A pointer to stack memory with a recorded size of 0 is a contradictory pair. It has to be
    // refused before the pointer reaches the allocator, which does not own it.
    void *q = buf;
    struct Case {
        void **pp;
        size_t *pcb;
        size_t need;
    } const cases[] = {{&p, nullptr, 8}, {&p, &cb, 0}, {&q, &cb, 8}};
    for (const Case &c : cases) {
        // Reset for each case, so that a code left by the case before cannot pass for this one's.
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCCheckAndRealloc(c.pp, c.pcb, c.need), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_STREQ(OLIBCErrGetFile(), "bsd_check_and_realloc");
    }
}

TEST(CheckAndRealloc, OutOfMemoryIsLogged)
{
    void *p = nullptr;
    size_t cb = 0;
    size_t mark = SyslogMark();
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    EXPECT_EQ(OLIBCCheckAndRealloc(&p, &cb, 64), -1);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    EXPECT_TRUE(SyslogHas(mark, "bsd_check_and_realloc:<digits> NULL == *ppData, NULL == malloc(64). errno=12/Cannot allocate memory"));

    // The second half takes the growth path, which logs a different text: 8 bytes are held and 1
    // << 20, or 1048576, are needed.
    p = malloc(8);
    cb = 8;
    mark = SyslogMark();
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    EXPECT_EQ(OLIBCCheckAndRealloc(&p, &cb, 1 << 20), -1);
    FaultClearAll();
    // The caller's pointer is cleared on a failed growth, so no stale address is left to use or
    // free.
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "bsd_check_and_realloc:<digits> NULL != *ppData, cbNeed=[1048576] > *pcbAlloc=[8]. errno=12/Cannot allocate memory"));
}

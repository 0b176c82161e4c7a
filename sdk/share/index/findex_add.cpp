/*
 * Turns one change to a file or folder into a text line on the index queue of the share that holds
 * it. The entry point checks support and arguments, makes the path canonical, finds its share and
 * stops unless that share is indexed. Renames go their own way, since the two names may lie in
 * different shares or in a recycle bin; other operations go straight to the line builder. The
 * caller gets no return value, so a refusal shows only in the error code.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "index_internal.h"
#include "orva/errcheck.h"

namespace {

struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
struct ShareDeleter {
    void operator()(ORVASHARE *p) const { ORVAShareFree(p); }
};
using CharPtr = std::unique_ptr<char, FreeDeleter>;
using SharePtr = std::unique_ptr<ORVASHARE, ShareDeleter>;

// One line of the queue: its letter and the paths relative to the share.
struct QueueLine {
    const ORVASHARE *pShare;
    int op;
    const char *szPath;
    const char *szNewPath;
};

// The path must already be known to lie in the share, as only the length of the share's path is
// skipped: with "/volume1/docs", "/volume1/docs/a/b" gives "a/b" and the share's own folder gives
// "". The result points into szPath and lives no longer than it.
const char *Relative(const ORVASHARE *pShare, const char *szPath)
{
    const char *szRest = szPath + strlen(pShare->szPath);
    return *szRest == '/' ? szRest + 1 : szRest;
}

// The absolute canonical path, if it may be queued; NULL with 0x0D00.
CharPtr QueueablePath(const char *szPath)
{
    CharPtr szAbs(FIndexAbsPath(szPath));
    // A line feed would let a name forge lines for the daemon, which runs
    // as root.
    if (szAbs == nullptr || !FIndexIsIndexablePath(szAbs.get()) || strchr(szAbs.get(), '\n') != nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return nullptr;
    }
    return szAbs;
}

int Queue(const QueueLine &line)
{
    char szLine[FINDEX_LINE_SIZE];
    int n;
    switch (line.op) {
    case ORVA_FINDEX_OP_ADD:
        n = snprintf(szLine, sizeof(szLine), "a:%s\n", Relative(line.pShare, line.szPath));
        break;
    case ORVA_FINDEX_OP_DEL:
        n = snprintf(szLine, sizeof(szLine), "d:%s\n", Relative(line.pShare, line.szPath));
        break;
    case ORVA_FINDEX_OP_RECYCLE:
        n = snprintf(szLine, sizeof(szLine), "A:%s\n", Relative(line.pShare, line.szPath));
        break;
    // Renaming "a" to "b" in one share gives "N:a:b".
    case ORVA_FINDEX_OP_RENAME:
        n = snprintf(szLine, sizeof(szLine), "N:%s:%s\n", Relative(line.pShare, line.szPath),
                     Relative(line.pShare, line.szNewPath));
        break;
    case ORVA_FINDEX_OP_UPDATE:
        n = snprintf(szLine, sizeof(szLine), "U:%s\n", Relative(line.pShare, line.szPath));
        break;
    case ORVA_FINDEX_OP_DIR_DEL:
        n = snprintf(szLine, sizeof(szLine), "D:%s\n", Relative(line.pShare, line.szPath));
        break;
    // A full run names no path; the caller's path has served only to find the share.
    case ORVA_FINDEX_OP_FULL:
        n = snprintf(szLine, sizeof(szLine), "R:\n");
        break;
    default:
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // snprintf returns the length it wanted, so a cut line is caught here. Queued, it would name a
    // different path and lack its line feed.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(szLine)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szQueue[FINDEX_QUEUE_PATH_SIZE];
    if (FIndexQueuePathGet(line.pShare, szQueue, sizeof(szQueue)) != 0) {
        return -1;
    }
    return FIndexQueueAppend(szQueue, szLine, static_cast<size_t>(n), line.op == ORVA_FINDEX_OP_FULL);
}

bool KnownOp(int op)
{
    // The range test relies on the operations from ADD to DIR_DEL being numbered without foreign
    // values between them; FULL stands apart.
    return (op >= ORVA_FINDEX_OP_ADD && op <= ORVA_FINDEX_OP_DIR_DEL) || op == ORVA_FINDEX_OP_FULL;
}

// A rename: the recycle bin turns it into another line; into another share
// it is a removal from the old share's index and an addition to the new one's.
void QueueRename(const ORVASHARE *pShare, const char *szOld, const char *szNewPath)
{
    CharPtr szNew = QueueablePath(szNewPath);
    if (szNew == nullptr) {
        return;
    }
    const bool fSameShare = ShareAttrMatch(pShare, szNew.get(), ORVA_SHARE_ATTR_PATH) == 1;
    SharePtr pNewShare;
    if (!fSameShare) {
        ORVASHARE *p = nullptr;
        const int ret = FIndexShareOfPath(szNew.get(), &p);
        // After success pNewShare owns the share; it stays empty when the new path is in no share,
        // which the code below takes as a plain removal.
        pNewShare.reset(ret == 0 ? p : nullptr);
        if (ret != 0) {
            ORVAShareFree(p);
            // Out of every share is a removal; any other failure ends the call.
            if (OLIBCErrGet() != ORVA_ERR_SHARE_NOT_EXIST) {
                return;
            }
        }
    }
    const bool fOldIn = FIndexIsInRecycleBin(pShare, szOld) == 1;
    const bool fNewIn = FIndexIsInRecycleBin(fSameShare ? pShare : pNewShare.get(), szNew.get()) == 1;
    if (fOldIn && fNewIn) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return;
    }
    if (fSameShare) {
        if (fOldIn) {
            Queue({pShare, ORVA_FINDEX_OP_DIR_DEL, szNew.get(), nullptr});
        } else if (fNewIn) {
            // The old name is queued, not the one in the bin: it is the path the index knows.
            Queue({pShare, ORVA_FINDEX_OP_RECYCLE, szOld, nullptr});
        } else {
            Queue({pShare, ORVA_FINDEX_OP_RENAME, szOld, szNew.get()});
        }
        return;
    }
    // Out of the shares, or into another: the old share loses the path.
    if (Queue({pShare, ORVA_FINDEX_OP_DIR_DEL, szOld, nullptr}) != 0) {
        return;
    }
    // A new share without an index gets no line, so only the removal remains.
    if (pNewShare != nullptr && (pNewShare->status & ORVA_SHARE_FILEINDEX)) {
        Queue({pNewShare.get(), ORVA_FINDEX_OP_ADD, szNew.get(), nullptr});
    }
}

}  // namespace

extern "C" void ORVAFIndexAdd(const char *szPath, const char *szNewPath, int op)
{
    if (!ORVAIndexSupportLoad()) {
        ORVA_ERR_SET(ORVA_ERR_INDEX_UNSUPPORTED);
        return;
    }
    if (szPath == nullptr || (op == ORVA_FINDEX_OP_RENAME && szNewPath == nullptr) || !KnownOp(op)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return;
    }
    CharPtr szAbs = QueueablePath(szPath);
    if (szAbs == nullptr) {
        return;
    }
    ORVASHARE *p = nullptr;
    const int ret = FIndexShareOfPath(szAbs.get(), &p);
    // Owned before ret is looked at, so that every return below frees it.
    SharePtr pShare(p);
    if (ret != 0) {
        // To the caller a path outside every share is simply not indexed; other failures keep
        // their own code.
        if (OLIBCErrGet() == ORVA_ERR_SHARE_NOT_EXIST) {
            ORVA_ERR_SET(ORVA_ERR_INDEX_NOT_INDEXED);
        }
        return;
    }
    if (!(pShare->status & ORVA_SHARE_FILEINDEX)) {
        ORVA_ERR_SET(ORVA_ERR_INDEX_NOT_INDEXED);
        return;
    }
    if (op == ORVA_FINDEX_OP_RENAME) {
        QueueRename(pShare.get(), szAbs.get(), szNewPath);
        return;
    }
    Queue({pShare.get(), op, szAbs.get(), nullptr});
}

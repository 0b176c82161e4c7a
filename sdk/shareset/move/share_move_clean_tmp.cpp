/*
 * Derives the staged copy's path from the destination alone, with no source given, and removes
 * that tree, recording a failed removal as ORVA_ERR_COPY_RMDIR.
 */
#include "orva/errcheck.h"
#include "orva/share_move.h"
#include "share_move_internal.h"

extern "C" int ShareMoveCleanTmp(const char *szDst)
{
    orvashmove::Names names;
    if (orvashmove::CheckPaths(nullptr, szDst, false, false, &names, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    if (orvashmove::RemoveTree(names.szStaged) != 0) {
        ORVA_LOG("Failed to remove the dir which path =%s and type = [0]", names.szStaged);
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        return -1;
    }
    return 0;
}

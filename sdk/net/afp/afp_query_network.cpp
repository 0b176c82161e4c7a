/*
 * Takes a shared lock, reads the first line of the configuration and turns its second and third
 * words into transport bits. A result of 0 is valid and means neither transport is on.
 */
#include <stdio.h>
#include <string.h>

#include "orva/afp.h"
#include "orva/errcheck.h"
#include "orva/list.h"
#include "orva/lock.h"
#include "orva/string.h"

namespace {

// The transports of the first line, or -1 with the code set.
int ReadTransports()
{
    FILE *fp = fopen(ORVA_AFP_CONF, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char szLine[256] = "";
    const bool fRead = fgets(szLine, sizeof(szLine), fp) != nullptr;
    fclose(fp);
    OLIBSZLIST *pslWords = OLIBCSzListAlloc(512);
    if (pslWords == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Captured by reference because the tokenizer is given the pointer's address: the list freed
    // is the one it points to at exit.
    auto freeWords = orva::ScopeExit([&] { OLIBCSzListFree(pslWords); });
    if (fRead && OLIBCStrTok(szLine, " \t\n", &pslWords) < 0) {
        return -1;
    }
    if (!fRead || pslWords->nItem < 3) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    // Position matters: a first line "x -tcp -ddp" gives both bits, while "x -ddp -tcp" gives 0.
    return (strcmp(pslWords->item[1], "-tcp") == 0 ? ORVA_AFP_NET_TCP : 0) |
           (strcmp(pslWords->item[2], "-ddp") == 0 ? ORVA_AFP_NET_DDP : 0);
}

}  // namespace

extern "C" int ORVAAFPQueryNetwork(void)
{
    if (OLIBCFileLock(ORVA_LOCK_APPLE | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    int ret = ReadTransports();
    // Reached after a failed read as well, so the lock is given back on either path.
    if (OLIBCFileUnlock(ORVA_LOCK_APPLE) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        ret = -1;
    }
    return ret;
}

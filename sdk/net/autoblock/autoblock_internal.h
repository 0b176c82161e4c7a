#ifndef ORVA_AUTOBLOCK_INTERNAL_H
#define ORVA_AUTOBLOCK_INTERNAL_H

#include "orva/autoblock.h"

namespace orva::autoblock {

// The pass of pCtx over the list already open and locked on fd (the caller
// keeps it): what AutoBlockIMmapProcess does between its open and close.
// The request must have been checked (CheckRequest).
int Walk(int fd, const AUTOBLOCK_MMAP_CTX *pCtx, int fdOut, void *pArg);
// True when the request can be walked: a known pass with what it needs, a
// size above 0, a mapping that can be read (and written for the clear).
bool CheckRequest(const AUTOBLOCK_MMAP_CTX *pCtx, int fdOut, const void *pArg);
// The record's address equals the text, byte for byte (the field may lack
// its NUL).
bool SameIp(const AUTOBLOCK_DENY_REC *pRec, const char *szIp);

// Sends the block notification and writes its event; best effort.
void SendNotify(const char *szIp, uint32_t uTime, const ORVAAUTOBLOCKCONF *pConf);

}  // namespace orva::autoblock

#endif

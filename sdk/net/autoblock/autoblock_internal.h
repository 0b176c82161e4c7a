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

// The trimmed ctime text of a blocking time ("00:00:00" when it fails).
void TimeText(uint32_t uTime, char szTime[64]);
// The block's event record: 0, or -1 when it could not be written.
int RecordBlock(const char *szIp, const char *szTime);
// Sends the block notification; best effort.
void SendNotify(const char *szIp, const char *szTime, const ORVAAUTOBLOCKCONF *pConf);

}  // namespace orva::autoblock

#endif

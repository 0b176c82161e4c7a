// The kernel's private call that reserves (1) and releases (0) the memory
// its flash driver writes through.
#ifndef NOVATOR_UPDT_MTD_BUFFER_INTERNAL_H
#define NOVATOR_UPDT_MTD_BUFFER_INTERNAL_H

namespace updt {
// 0 or -1; a kernel without the call (ENOSYS) counts as success.
int MtdBufferCall(long fReserve, const char *szSrc, int line);
}  // namespace updt

#endif

/*
 * Reserves, with argument 1, the memory the flash driver writes through.
 */
#include "novator/updt.h"
#include "updt_mtd_buffer_internal.h"

extern "C" int UPDTAllocMtdBuffer(void)
{
    return updt::MtdBufferCall(1, ORVA_SRC, __LINE__);
}

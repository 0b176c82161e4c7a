/*
 * Releases that memory with argument 0; -1 makes the run end with 23.
 */
#include "novator/updt.h"
#include "updt_mtd_buffer_internal.h"

extern "C" int UPDTFreeMtdBuffer(void)
{
    return updt::MtdBufferCall(0, ORVA_SRC, __LINE__);
}

/*
 * Erases a whole MTD partition by handing MEMERASE to ORVAMTDIWholeRange.
 */
#include "mtd_internal.h"

extern "C" int ORVAMTDErasePartition(const char *szDevice)
{
    return ORVAMTDIWholeRange(__func__, szDevice, MEMERASE, "Could not erase MTD device");
}

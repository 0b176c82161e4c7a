/*
 * Overwrites the shared record; szFile is kept as a pointer, uncopied.
 */
#include "error_internal.h"

extern "C" void OLIBCErrSetEx(uint32_t code, const char *szFile, int line)
{
    g_orvaErr.code = code;
    g_orvaErr.szFile = szFile;
    g_orvaErr.line = line;
}

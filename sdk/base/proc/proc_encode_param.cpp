/*
 * Puts a backslash before every byte, whatever it is, so a text of n bytes needs 2n + 1 in the
 * destination.
 */
#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcEncodeParam(const char *szSrc, char *szDst, size_t cbDst)
{
    ORVA_CHECK_ARG(((void *)0) != szSrc, -1);
    ORVA_CHECK_ARG(((void *)0) != szDst, -1);
    ORVA_CHECK_ARG(0 < cbDst, -1);
    size_t ib = 0;
    for (const char *pch = szSrc; *pch != '\0'; pch++) {
        // Room for the pair and the terminator.
        if (ib + 2 >= cbDst) {
            // The pairs that fit stay as a terminated text: with cbDst 4, "ab" stops after the
            // pair for a.
            szDst[ib] = '\0';
            return -1;
        }
        szDst[ib++] = '\\';
        szDst[ib++] = *pch;
    }
    szDst[ib] = '\0';
    return 0;
}

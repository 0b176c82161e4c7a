// Private pieces of the backup work utilities: the command-line formatter's
// core and the NetBIOS answer parser (both fed outside text).
#ifndef ORVA_BKPUTIL_INTERNAL_H
#define ORVA_BKPUTIL_INTERNAL_H

#include <stddef.h>

#include "../bkpconf/bkpconf_internal.h"
#include "orva/bkpwork.h"

// The formatter on arguments handed out one by one by pfnNext (NULL where
// the caller has none left). As ORVABkpShellPrintf.
int BkpIShellFormat(char *szBuf, size_t cbBuf, const char *szFormat, const char *(*pfnNext)(void *pCtx),
                    void *pCtx);
// The name in nmblookup's output (cbOut bytes): the first word, at most 16
// characters, of the first line that begins with a tab, read in pieces of
// at most 127 bytes as a 128-byte line reader does; written with "%s" into
// szBuf (cut to cbBuf). 0, or -1 when there is none.
int BkpINmbAnswerParse(const char *pOut, size_t cbOut, char *szBuf, size_t cbBuf);

#endif

/*
 * Tells whether the SATA device table names at least one device, stopping at the first line whose
 * first token is longer than one character.
 */
#include <stdio.h>
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/usb.h"
#include "usb_internal.h"

using namespace orva::usb;

extern "C" int ORVASataDevEnum(void)
{
    FILE *fp = TableOpen(kSataTab);
    if (fp == nullptr) {
        return 0;
    }
    orva::ScopeExit closeFp([fp] { fclose(fp); });
    char *pLine = nullptr;
    size_t cbLine = 0;
    orva::ScopeExit freeLine([&pLine] { free(pLine); });
    ssize_t cch;
    while ((cch = getline(&pLine, &cbLine, fp)) >= 0) {
        if (FirstToken(std::string_view(pLine, static_cast<size_t>(cch))).size() > 1) {
            return 1;
        }
    }
    // The result is 0 here too; only the error code tells a failed read from an empty table.
    if (ferror(fp)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
    }
    return 0;
}

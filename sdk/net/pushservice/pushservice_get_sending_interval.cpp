#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/notify.h"

extern "C" void GetSendingInterval(const char *szResponse, char *szOut, int cbOut)
{
    if (szOut == nullptr || cbOut < 1) {
        return;
    }
    szOut[0] = '\0';
    if (szResponse == nullptr) {
        return;
    }
    // The whole number up to the closing brace: a cut number would turn an
    // hour into six minutes.
    const char *p = strchr(szResponse, ':');
    size_t cbDigits = 0;
    if (p != nullptr) {
        ++p;
        while (isdigit(static_cast<unsigned char>(p[cbDigits]))) {
            ++cbDigits;
        }
    }
    if (p == nullptr || cbDigits == 0 || cbDigits > 9 || p[cbDigits] != '}' ||
        cbDigits >= static_cast<size_t>(cbOut)) {
        syslog(LOG_ERR, "%s(%s:%d): HTTP status parse error: %s\n", __func__, ORVA_SRC, __LINE__, szResponse);
        return;
    }
    snprintf(szOut, cbDigits + 1, "%s", p);
}

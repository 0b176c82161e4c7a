/*
 * Cuts a colon-separated line into exactly cField pieces in place, so the field pointers live only
 * as long as the line's buffer.
 */
#include "orva/errcheck.h"
#include "user_internal.h"

int UserISplitFields(char *szLine, char **rgField, int cField)
{
    int n = 0;
    char *p = szLine;
    for (;;) {
        // A surplus colon ends here: "a:b:c" with cField 2 fails before rgField[2] would be
        // written.
        if (n == cField) {
            ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
            return -1;
        }
        rgField[n++] = p;
        char *pColon = strchr(p, ':');
        if (pColon == nullptr) {
            break;
        }
        *pColon = '\0';
        p = pColon + 1;
    }
    if (n != cField) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    return 0;
}

/*
 * Halves a sorted range until it hits an equal item, else returns the complement of the place
 * where the text belongs.
 */
#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCSzListBinarySearch(const OLIBSZLIST *pslList, int hi, int lo, const char *szText,
                                       int fIgnoreCase)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != szText, -1);
    // An empty list arrives as hi -1; the answer -1 is also ~0, insert at 0.
    if (hi == -1) {
        return -1;
    }
    ORVA_CHECK_ARG_QUIET(0 <= lo && hi < pslList->nItem, -1);
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int r = OLIBCSzListICompare(szText, pslList->item[mid], fIgnoreCase != 0);
        if (r == -2) {
            break;
        }
        if (r < 0) {
            hi = mid - 1;
        } else if (r > 0) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    // With "a", "c" and text "b", lo ends at 1 and the result is -2.
    return ~lo;
}

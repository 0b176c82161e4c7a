/*
 * Stores the NTP settings through ORVANtpSetEx and returns its result.
 */
#include "orva/timezone.h"

extern "C" int ORVANtpSet(const ORVANTP *pNtp)
{
    return ORVANtpSetEx(pNtp);
}

/*
 * Forwards to the extended call with fWait 0, so the send goes through the background path.
 */
#include "orva/notify.h"

extern "C" void ORVAPushserviceSendNotification(const char *szCategory, const char *szTargets, const char *szTag,
                                                OLIBSZHASH **ppshHash, OLIBSZHASH **ppshExtra)
{
    ORVAPushserviceSendNotificationEx(szCategory, szTargets, szTag, ppshHash, ppshExtra, 0);
}

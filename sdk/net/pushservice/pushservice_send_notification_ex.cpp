/*
 * Picks the text source, then passes the notification on. If the custom mails file has content for
 * szTag, that file is named; otherwise null makes the request carry the tag and language instead.
 * The content read here is only a test and is read again later.
 */
#include "pushservice_internal.h"

extern "C" void ORVAPushserviceSendNotificationEx(const char *szCategory, const char *szTargets, const char *szTag,
                                                  OLIBSZHASH **ppshHash, OLIBSZHASH **ppshExtra, int fWait)
{
    char szSubject[4096], szBody[4096];
    const char *szCustom = szTag != nullptr && ORVASysNotifyGetNotificationContent(ORVA_NOTIFY_CUSTOM_MAILS, szTag,
                                                                                   szSubject, sizeof(szSubject),
                                                                                   szBody, sizeof(szBody)) == 0
                               ? ORVA_NOTIFY_CUSTOM_MAILS
                               : nullptr;
    ORVAPushserviceSendNotificationForToken(szCategory, szTag, szCustom, szTargets, ppshHash, ppshExtra, fWait);
}

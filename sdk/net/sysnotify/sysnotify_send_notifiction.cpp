/*
 * Sends an event with the default filter, fWait 0 and phone mode 2, using the custom template
 * directory when the custom mails file has a section for the tag.
 */
#include "sysnotify_internal.h"

extern "C" int ORVASysNotifySendNotifiction(const char *szTag, OLIBSZHASH **ppshHash)
{
    // Dispatch logs the null tag and returns -1.
    if (szTag == nullptr) {
        return orva::sysnotify::Dispatch(nullptr, ORVA_NOTIFY_FILTER, ppshHash, nullptr, 0, 2);
    }
    char szSubject[4096], szBody[4096];
    // Only the result matters here; the two texts are dropped.
    const char *szCustomDir = ORVASysNotifyGetNotificationContent(ORVA_NOTIFY_CUSTOM_MAILS, szTag, szSubject,
                                                                  sizeof(szSubject), szBody, sizeof(szBody)) == 0
                                  ? ORVA_NOTIFY_DIR
                                  : nullptr;
    return orva::sysnotify::Dispatch(szTag, ORVA_NOTIFY_FILTER, ppshHash, szCustomDir, 0, 2);
}

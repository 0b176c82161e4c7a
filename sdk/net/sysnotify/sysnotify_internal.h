// Shared pieces of the notification dispatcher.
#ifndef ORVA_SYSNOTIFY_INTERNAL_H
#define ORVA_SYSNOTIFY_INTERNAL_H

#include "orva/notify.h"

namespace orva::sysnotify {

constexpr const char *kConf = "/etc/orvainfo.conf";

// The dispatch itself: szCustomDir names the custom template directory or
// is null; fWait 0 sends mail, SMS and push in background processes.
int Dispatch(const char *szTag, const char *szFilterFile, OLIBSZHASH **ppshHash, const char *szCustomDir, int fWait,
             int phoneMode);

}  // namespace orva::sysnotify

#endif

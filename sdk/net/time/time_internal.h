// Shared pieces of the time module.
#ifndef ORVA_TIME_INTERNAL_H
#define ORVA_TIME_INTERNAL_H

namespace orva::ntptime {

// True when the text holds CR or LF.
bool BreaksLine(const char *sz);
// The zone name rule: no path may leave the zone folder.
bool ZoneNameOk(const char *szZone);

}  // namespace orva::ntptime

#endif

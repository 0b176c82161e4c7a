// Shared pieces of the crontab module.
#ifndef ORVA_CRONTAB_INTERNAL_H
#define ORVA_CRONTAB_INTERNAL_H

#include "orva/crontab.h"

namespace orva::crontab {

// Parses one crontab line into the record (szCmd = the rest after the user
// field). 1, or -1 with the Part's log line.
int ParseLine(const char *szLine, PORVASCHEDULE pSchedule);
// Builds the record's line into szLine (cbLine bytes); 0, or -1 with 0x0D00
// after the validation log.
int BuildLine(const ORVASCHEDULE *pSchedule, char *szLine, int cbLine, const char *szFunc);
// Sends the hang-up to cron when its pid file exists; logs a failure.
void HupCrond();
// True when the text holds CR or LF.
bool BreaksLine(const char *sz);

}  // namespace orva::crontab

#endif

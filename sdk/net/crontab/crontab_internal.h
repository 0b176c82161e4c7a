// Shared pieces of the crontab module.
#ifndef ORVA_CRONTAB_INTERNAL_H
#define ORVA_CRONTAB_INTERNAL_H

#include <stddef.h>

#include <string>

#include "orva/crontab.h"

namespace orva::crontab {

// Parses one crontab line into the record (szCmd = the rest after the user
// field). 1, or -1 with the Part's log line.
int ParseLine(const char *szLine, PORVASCHEDULE pSchedule);
// Builds the record's line into szLine (cbLine bytes); 0, or -1 with 0x0D00
// after the validation log.
int BuildLine(const ORVASCHEDULE *pSchedule, char *szLine, int cbLine, const char *szFunc);
// The writers' lock file, beside the crontab (cron reads only the crontab).
#define ORVA_CRONTAB_LOCK "/etc/crontab.lock"
// Sends the hang-up to cron when its pid file exists; logs a failure.
void HupCrond();
// True when the text holds CR or LF.
bool BreaksLine(const char *sz);
// True when cron would run szCmd as written once '%' is escaped: not empty,
// no leading blank or '#' (no job at all), no CR or LF, no '\' before '%'
// (cron cannot carry it).
bool CommandRunnable(const char *szCmd);
// The command as it goes into the line: each '%' as "\%", which cron would
// otherwise turn into a line break and the command's input.
std::string EscapeCommand(const char *szCmd);
// The first non-comment line of the crontab whose command (the rest after
// the user field, "\%" read as '%') begins with szCmd as whole words (the
// program by its path or by its file name, then any arguments given): so
// "/usr/bin/backup" is not found in "/usr/bin/backup_all --full". 1 with
// the line (no line feed), 0 none (also no file), -1 on a read failure
// (code recorded). A matching line of cbMax bytes or more fails the look-up.
int FindCommandLine(const char *szCmd, std::string *pLine, size_t cbMax);
// Replaces the first line equal to szLine by szNewLine, or removes it (null),
// through the safe rewrite. 0, or -1 (code recorded).
int RewriteLine(const std::string &line, const char *szNewLine);

}  // namespace orva::crontab

#endif

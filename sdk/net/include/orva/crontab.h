/* Scheduled tasks: lines of the system crontab "/etc/crontab" run as root. */
#ifndef ORVA_CRONTAB_H
#define ORVA_CRONTAB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_CRONTAB_FILE   "/etc/crontab"
#define ORVA_CROND_PID_FILE "/var/run/crond.pid"

typedef struct {
    uint32_t wdayMask;    /* bit d for day d, 0 = Sunday; 0x7F every day */
    int32_t hourStart;    /* 0..23 */
    int32_t hourInterval; /* 0..23; 0 once a day */
    int32_t hourEnd;      /* 0..23, not below hourStart */
    int32_t minute;       /* 0..59 */
    int32_t nTimes;       /* runs per day, filled by ORVAScheduleGet */
    char szCmd[1024];
} ORVASCHEDULE, *PORVASCHEDULE;

/* Commands are looked up as the leading whole words of a line's command
 * ("\%" read as '%'): the program by its path or its file name, then any
 * arguments given; so "/usr/bin/backup" never finds "/usr/bin/backup_all".
 * Only timed lines have such a command (five time fields, the user, the
 * command): an "@" line or any other is left as it stands by every call.
 * The writers take turns under one lock ("/etc/crontab.lock") from their
 * look-up to their rename, so changes made at once all stand.
 * 1 found, 0 not found (0x2000), -1. szCmd receives the whole rest of the
 * line after the user field and its blanks, arguments included, "\%" as '%'. */
int ORVAScheduleGet(const char *szCmd, PORVASCHEDULE pSchedule);
/* ORVAScheduleSetNoHup, then a hang-up to cron when its pid file exists (a
 * failed signal is logged only). 0 or -1. */
int ORVAScheduleSet(PORVASCHEDULE pSchedule, int fAppend);
/* Writes the record's line: appended when fAppend, else replacing the line of
 * its command (or added). Each '%' of the command is written as "\%" (cron
 * would start the command's input there). Commands cron would not run as
 * given are refused with 0x0D00: empty, beginning with a blank or '#',
 * holding CR or LF, or '\' before '%'. 0 or -1. */
int ORVAScheduleSetNoHup(PORVASCHEDULE pSchedule, int fAppend);
/* Removes the command's line and signals cron; no line is no error. 0 or -1. */
int ORVAScheduleRemove(const char *szCmd);
/* Replaces the first line of the command szPattern (found as ORVAScheduleGet
 * finds it) by szNewLine (added when none), or removes it when szNewLine is
 * null; then sets the mode 0644
 * and, with fHup 1, signals cron. A matching line of 128 characters or more
 * cannot be replaced. Empty patterns and texts holding CR or LF are refused
 * (0x0D00). 0 or -1. */
int ORVACrontabUpdate(const char *szPattern, const char *szNewLine, int fHup);
/* Takes the crontab writers' lock, exclusive, waiting while another writer
 * holds it; for a writer of its own (an upgrade step filtering the file),
 * held from its read to its rename. The descriptor (its close releases the
 * lock), or -1 (0x0400). */
int ORVACrontabLock(void);

#ifdef __cplusplus
}
#endif

#endif

/* Event logs: one bounded ring file per log class, read back as text through
 * the localised event texts, and forwarding to the local syslog forwarder.
 *
 * A log file: "ORVA", 4 reserved bytes, the big-endian u32 offsets of the
 * oldest record (start) and of the byte past the newest (end), then records:
 * a 24-byte big-endian header (u16 total length, u16 level, u32 time, u16
 * program-name and user-name lengths, u32 event id, four u16 argument
 * lengths) and the six strings back to back. A length of 0 where a record
 * would start marks the wrap: the records go on at offset 16. */
#ifndef ORVA_LOG_H
#define ORVA_LOG_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_LOG_CONF            "/etc/orvalog.conf"
#define ORVA_LOG_SYSLOG_CONF     "/etc/orvasyslog.conf"
#define ORVA_LOG_SYSLOG_SOCKET   "/var/run/syslog"
#define ORVA_LOG_TEXTS_DIR       "/usr/orva/orvasdk/texts/"
#define ORVA_LOG_DEFAULT_LANG    "enu"

/* Log classes. */
#define ORVA_LOG_CLASS_SYS       1
#define ORVA_LOG_CLASS_MAN       2   /* written to the class-1 file */
#define ORVA_LOG_CLASS_CONN      3
#define ORVA_LOG_CLASS_CURCONN   4   /* no file: refused */
#define ORVA_LOG_CLASS_BKP       5
#define ORVA_LOG_CLASS_COPY      6
#define ORVA_LOG_CLASS_NETBKP    7
#define ORVA_LOG_CLASS_SUR       8

/* Levels. */
#define ORVA_LOG_LEVEL_INFO      1
#define ORVA_LOG_LEVEL_WARN      2
#define ORVA_LOG_LEVEL_ERROR     3

#define ORVA_LOG_HEADER_SIZE     16   /* file header; the record area starts here */
#define ORVA_LOG_RECORD_HEADER   24   /* record header */
#define ORVA_LOG_RECORD_MAX      65535

/* ---- Reading side ------------------------------------------------------ */

/* Exports the log of a class as tab-separated lines to szOutput (NULL:
 * "./output") in szLang (NULL: "enu"), then frees the event-text cache.
 * 0, or -1. */
int ORVALogGet1(int logClass, const char *szOutput, const char *szLang);
/* The class's log path: the configured one (at most 31 bytes) or the
 * built-in one, cut to cbBuf. 0, or -1 with 0x0D00. */
int ORVALogFilePathGet(int logClass, char *szBuf, int cbBuf);
/* One line per readable record, oldest first. The output is emptied and
 * written only when missing (made 0600) or a regular file of the caller's
 * with one name; a link, a FIFO, another's file or a hard link is refused
 * (OLIBCFileOwnOpen), before the log is locked. A damaged record ends the
 * walk and the log's end is cut back to it. 0, or -1 (no log, header only,
 * unreadable, output refused). */
int ORVALogFileExport(const char *szLogFile, const char *szOutput, const char *szLang);
/* Writes the export line of one record. pRecord: its bytes from the level on
 * (cbRecord - 2 bytes); cbRecord: the record's stored total length. A record
 * whose fields run past its length, or whose event has no text, writes
 * nothing. */
void ORVALogRecordToText(FILE *fpOut, const unsigned char *pRecord, const char *szLang, int cbRecord);
/* The event's sentence in szLang with the arguments in place of "@1".."@4"
 * (first occurrence each, one pass; an empty argument leaves its
 * placeholder). A new heap text the caller frees, or NULL (no events file,
 * section or key, or a language code other than letters, digits, "-" and
 * "_"). The texts are cached process-wide, whatever the language. */
char *ORVALogEventText(uint32_t eventId, const char *szLang, const char *szArg1, const char *szArg2,
                       const char *szArg3, const char *szArg4);
/* The level's name in szLang, or "Unknown"; at most 11 bytes (cut at a
 * character boundary). Static, rewritten by each call. */
const char *ORVALogLevelName(int level, const char *szLang);
/* Local time as "%Y/%m/%d %H:%M:%S". Static, rewritten by each call. */
const char *ORVALogTimeText(time_t t);
/* Writes "/etc/orvalog.conf" with every class's path and a limit of 65536
 * (mode 0600) under its lock. 0, or -1. */
int ORVALogConfCreate(void);

/* ---- Header and byte access (descriptor of an open log) --------------- */

/* 4 when the magic is there; 12 after writing a new header (start = end =
 * 16); -1 when that write fails. */
int ORVALogHeaderCheck(int fd);
/* The offset at 8 (start) or 12 (end), or -1 when 4 bytes cannot be read. */
int64_t ORVALogStartGet(int fd);
int64_t ORVALogEndGet(int fd);
/* Start is written, then synced; end is written after a sync, so a record is
 * on disk before the end that covers it. 4, or -1. */
int ORVALogStartSet(int fd, uint32_t offset);
int ORVALogEndSet(int fd, uint32_t offset);
/* At the current offset: the count when exactly that many bytes were read,
 * else -1. */
int ORVALogReadByte(int fd, void *pBuf, int cb);
/* At the current offset: the result of write (a failure is logged). */
int ORVALogWriteByte(int fd, const void *pBuf, int cb);
int64_t ORVALogOffsetGet(int fd);

/* ---- Writing side ----------------------------------------------------- */

/* The writer with the record's user name given (NULL: empty). The forms
 * that name the effective user themselves (ORVALogSet1, ORVALogRecordWrite,
 * ORVALogRecordBuild) are the accounts library's (orva/log_user.h): only the
 * account lookup knows the name, and this library links alone. */
int ORVALogSet1Named(const char *szUser, int logClass, int level, uint32_t eventId, const char *szArg1,
                     const char *szArg2, const char *szArg3, const char *szArg4);
int ORVALogRecordWriteNamed(const char *szUser, const char *szPath, int level, uint32_t eventId,
                            const char *szArg1, const char *szArg2, const char *szArg3, const char *szArg4);
size_t ORVALogRecordBuildNamed(unsigned char **ppRecord, const char *szUser, int level, uint32_t eventId,
                               const char *szArg1, const char *szArg2, const char *szArg3, const char *szArg4);
/* Trims the built-in file of the class to cbLimit when it is larger, as
 * measured under the log's lock: a file another writer trimmed meanwhile
 * loses nothing more. 0, or -1 (the log unchanged). */
int ORVALogChangeSize(uint32_t cbLimit, int logClass);
/* Rewrites the log without its oldest records, at least cbExcess bytes of
 * them, under the log's lock. 0, or -1 (the log unchanged). */
int ORVALogTrim(int64_t cbExcess, const char *szPath);

/* ---- Forwarding ------------------------------------------------------- */

typedef struct {
    int facility;
    int priority;
    const char *szTime;
    const char *szClass;
    const char *szSentence;
} ORVALOGSYSLOGMSG;

#define ORVA_LOG_SYSLOG_FRAME 1024

/* 1 when "server_enable" of "/etc/orvasyslog.conf" is "yes", else 0. */
int ORVALogSyslogServerEnabled(void);
/* Sends one frame to "/var/run/syslog". 0, or -1. */
int ORVALogSyslogSend(int logClass, int level, const char *szSentence);
/* Sends "<facility*8+priority>time class sentence" zero-padded to exactly
 * 1024 bytes in one send. 0, or -1. */
int ORVALogSyslogSocketWrite(int sock, const ORVALOGSYSLOGMSG *pMsg);
/* Syslog priority of a level: 6, 4, 3, or -1 for any other. */
int ORVALogLevelToPriority(int level);
/* The forwarded class name into szBuf (empty for a class without one). 0,
 * or -1 for a class without a name or a null buffer. */
int ORVALogClassName(int logClass, char *szBuf, size_t cbBuf);
/* Local time as "%Y-%m-%dT%H:%M:%S". 0, or -1. */
int ORVALogSyslogTime(time_t t, char *szBuf, size_t cbBuf);

#ifdef __cplusplus
}
#endif

#endif

/* Private helpers of the event-log module. */
#ifndef ORVA_LOG_INTERNAL_H
#define ORVA_LOG_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "orva/hash.h"
#include "orva/log.h"

namespace orva::log {

struct LogClass {
    const char *szPathKey;
    const char *szSizeKey;
    const char *szPath;    // built-in path
    uint32_t cbLimit;      // built-in limit of the writer
};
// The row of a class with a file (1 to 8 but 4), else null.
const LogClass *LogClassGet(int logClass);

// Whether "/etc/orvalog.conf" holds a value for any path or size key. A
// file without one (empty, cut, or only other lines) counts as missing: the
// writer makes it again.
bool ConfHoldsAKey();

// The writer's current limit (process-wide; callers are single-threaded).
extern uint32_t g_cbLimit;
// The event-text cache: every section loaded so far, and remembered misses.
extern OLIBSZHASH *g_pshText;
void TextCacheFree();

constexpr int kRetries = 10;      // open and lock retries, one second apart
constexpr size_t kcbPathConf = 32;  // a configured log path
constexpr size_t kcbTextPath = 128;  // an events-file path
constexpr size_t kcbLevelName = 12;  // 11 bytes and the terminator
constexpr const char *kszLevelSection = "11000000";

// Reads or writes exactly cb bytes at off.
bool ReadAt(int fd, off_t off, void *pBuf, size_t cb);
bool ReadU16At(int fd, off_t off, uint16_t *pVal);
// Big-endian u32 into 4 bytes at off.
bool WriteU32At(int fd, off_t off, uint32_t val);

// Opens szPath (open flags, created 0600 with O_CREAT), retried kRetries
// times a second apart; fLogCount logs "count=%d, errno=%d/%m" before each
// retry. The descriptor, or -1.
int OpenRetry(const char *szPath, int oflags, bool fLogCount);
// The exclusive lock, non-blocking, retried kRetries times a second apart.
bool LockRetry(int fd);

enum { kOpenFailed = -1, kLockFailed = -2 };
// Opens and locks the file at szPath, making sure the locked descriptor is
// still the file at the path (a trim renames a new file over it while
// others wait for its lock). The locked descriptor, kOpenFailed or
// kLockFailed.
int OpenLocked(const char *szPath, int oflags, bool fLogCount);
// Gives back the lock and closes.
void UnlockClose(int fd);

// The trim of the log szPath whose lock fd holds: its oldest records, at
// least cbExcess bytes of them, dropped through the safe rewrite. 0, or -1
// (the log unchanged).
int TrimLocked(int fd, const char *szPath, int64_t cbExcess);

// Start and end of an open log; either unreadable, below 16 or past the
// file's end gives false.
bool RangeGet(int fd, uint32_t *pStart, uint32_t *pEnd);

// A language code of letters, digits, "-" and "_" that fits the path.
bool LangValid(const char *szLang);
// "/usr/orva/orvasdk/texts/<lang>/events" into szBuf (kcbTextPath bytes);
// false for an invalid code.
bool EventsPath(const char *szLang, char *szBuf);
// "%lX" of the id and of its section.
void TextKey(uint32_t eventId, char szKey[9]);
void SectionKey(uint32_t eventId, char szSection[9]);

// The level's name from section "11000000" held in pshLevels (null: none),
// cut to 11 bytes at a character boundary.
void LevelNameFrom(const OLIBSZHASH *pshLevels, int level, char szName[kcbLevelName]);

// The export line of one record; pLevels, when given, holds the level names
// of the export's language (loaded once per export).
void RecordToText(FILE *fpOut, const unsigned char *pRecord, const char *szLang, int cbRecord,
                  const OLIBSZHASH *pshLevels, bool fLevelsLoaded);

}  // namespace orva::log

#endif

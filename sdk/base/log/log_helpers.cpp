/*
 * Groundwork for the log's readers and writers. Files are reached through OpenLocked, which joins
 * OpenRetry and LockRetry and is paired with UnlockClose; RangeGet then vets the header offsets
 * before they are used as positions. The rest turns a language into an events path, an event id
 * into its section and key, and a level into a name. The write limit and the text cache are
 * process-wide state without a lock of their own.
 */
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "log_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace orva::log {

uint32_t g_cbLimit = 65536;
OLIBSZHASH *g_pshText = nullptr;

bool ConfHoldsAKey()
{
    if (!OLIBCFileExist(ORVA_LOG_CONF)) {
        return false;
    }
    for (int logClass = 1; logClass <= 8; logClass++) {
        const LogClass *pClass = LogClassGet(logClass);
        if (pClass == nullptr) {
            continue;
        }
        // A file that cannot be read is no proof of a missing one: kept.
        for (const char *szKey : {pClass->szPathKey, pClass->szSizeKey}) {
            // Only 0 counts as no value; a negative result also keeps the file from being made
            // anew.
            if (OLIBCFileGetKeyValue(ORVA_LOG_CONF, szKey, nullptr, 0, OLIB_FILE_KEY_FIRST) != 0) {
                return true;
            }
        }
    }
    return false;
}

void TextCacheFree()
{
    OLIBCSzHashFree(g_pshText);
    // Cleared so that no later lookup or free reaches the released table.
    g_pshText = nullptr;
}

bool ReadAt(int fd, off_t off, void *pBuf, size_t cb)
{
    size_t cbDone = 0;
    // pread may return fewer bytes than asked, so the rest is fetched from where it stopped. The
    // file's end before cb bytes is a failure, though pBuf may then be partly filled.
    while (cbDone < cb) {
        ssize_t n = pread(fd, static_cast<char *>(pBuf) + cbDone, cb - cbDone, off + static_cast<off_t>(cbDone));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        cbDone += static_cast<size_t>(n);
    }
    return true;
}

bool ReadU16At(int fd, off_t off, uint16_t *pVal)
{
    uint16_t be;
    if (!ReadAt(fd, off, &be, sizeof(be))) {
        return false;
    }
    *pVal = be16toh(be);
    return true;
}

bool WriteU32At(int fd, off_t off, uint32_t val)
{
    uint32_t be = htobe32(val);
    return pwrite(fd, &be, sizeof(be), off) == static_cast<ssize_t>(sizeof(be));
}

int OpenRetry(const char *szPath, int oflags, bool fLogCount)
{
    for (int nRetry = 0;; nRetry++) {
        // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and with it a
        // lock taken later.
        int fd = open(szPath, oflags | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return fd;
        }
        // The test precedes the sleep: with kRetries at 10 there are 11 attempts and 10 pauses,
        // and the last failure returns at once.
        if (nRetry == kRetries) {
            return -1;
        }
        if (fLogCount) {
            // %m takes errno: keep it that of the failed open.
            int err = errno;
            syslog(LOG_ERR, "count=%d, errno=%d/%m", nRetry, err);
        }
        sleep(1);
    }
}

bool LockRetry(int fd)
{
    for (int nRetry = 0;; nRetry++) {
        // LOCK_NB makes a held lock fail at once, so the wait is bounded by the retries, about ten
        // seconds.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (nRetry == kRetries) {
            return false;
        }
        sleep(1);
    }
}

int OpenLocked(const char *szPath, int oflags, bool fLogCount)
{
    for (int nTry = 0; nTry <= kRetries; nTry++) {
        int fd = OpenRetry(szPath, oflags, fLogCount);
        if (fd < 0) {
            return kOpenFailed;
        }
        if (!LockRetry(fd)) {
            close(fd);
            return kLockFailed;
        }
        struct stat stFd, stPath;
        // An inode number is unique only within its device, so both are compared. A path that is
        // gone also fails the test, and the next round opens it again, creating it if oflags has
        // O_CREAT.
        if (fstat(fd, &stFd) == 0 && stat(szPath, &stPath) == 0 && stFd.st_dev == stPath.st_dev &&
            stFd.st_ino == stPath.st_ino) {
            return fd;
        }
        // Replaced (or removed) while we waited: what was locked is no
        // longer the log.
        UnlockClose(fd);
    }
    return kLockFailed;
}

void UnlockClose(int fd)
{
    // The lock belongs to the open file description: closing alone would leave it held if a forked
    // child still had a copy of the descriptor.
    flock(fd, LOCK_UN);
    close(fd);
}

bool RangeGet(int fd, uint32_t *pStart, uint32_t *pEnd)
{
    // Signed 64-bit values keep -1 apart from a stored offset of 0xFFFFFFFF.
    int64_t start = ORVALogStartGet(fd);
    int64_t end = ORVALogEndGet(fd);
    struct stat st;
    if (start < 0 || end < 0 || fstat(fd, &st) != 0) {
        return false;
    }
    // A start greater than end is accepted, since a wrapped ring looks like that. An offset equal
    // to the file size is valid too: it is where an append goes.
    if (start < ORVA_LOG_HEADER_SIZE || end < ORVA_LOG_HEADER_SIZE || start > st.st_size || end > st.st_size) {
        return false;
    }
    *pStart = static_cast<uint32_t>(start);
    *pEnd = static_cast<uint32_t>(end);
    return true;
}

bool LangValid(const char *szLang)
{
    size_t cb = 0;
    for (const char *p = szLang; *p != '\0'; p++, cb++) {
        char c = *p;
        // With neither "/" nor "." allowed, the code stays a single directory name below the texts
        // directory.
        bool fOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!fOk) {
            return false;
        }
    }
    // The strict comparison leaves one byte for the terminator, so EventsPath cannot cut the path.
    return cb > 0 && strlen(ORVA_LOG_TEXTS_DIR) + cb + strlen("/events") < kcbTextPath;
}

bool EventsPath(const char *szLang, char *szBuf)
{
    if (szLang == nullptr || !LangValid(szLang)) {
        szBuf[0] = '\0';
        return false;
    }
    snprintf(szBuf, kcbTextPath, "%s%s/events", ORVA_LOG_TEXTS_DIR, szLang);
    return true;
}

void TextKey(uint32_t eventId, char szKey[9])
{
    // Nine bytes hold the eight hex digits of a 32-bit id and the terminator. There is no zero
    // padding: 0x1A gives "1A".
    snprintf(szKey, 9, "%lX", static_cast<unsigned long>(eventId));
}

void SectionKey(uint32_t eventId, char szSection[9])
{
    // The mask keeps the upper 12 bits: 0x11000002 falls in section "11000000", the one that holds
    // the level names.
    snprintf(szSection, 9, "%lX", static_cast<unsigned long>(eventId & 0xFFF00000u));
}

void LevelNameFrom(const OLIBSZHASH *pshLevels, int level, char szName[kcbLevelName])
{
    // Levels other than 1 to 3 share the key "11000000".
    const char *szKey = level == 1 ? "11000001" : level == 2 ? "11000002" : level == 3 ? "11000003" : "11000000";
    const char *szValue = pshLevels != nullptr ? OLIBCSzHashGetValue(pshLevels, szKey) : nullptr;
    if (szValue == nullptr) {
        snprintf(szName, kcbLevelName, "%s", "Unknown");
        return;
    }
    size_t cb = strlen(szValue);
    if (cb > kcbLevelName - 1) {
        cb = kcbLevelName - 1;
        // Never end inside a UTF-8 sequence: back off its continuation bytes
        // and its lead byte.
        if ((static_cast<unsigned char>(szValue[cb]) & 0xC0) == 0x80) {
            // szValue[cb] is the first byte left out; a continuation byte there means the cut
            // splits a character. For four 3-byte characters, cb goes from 11 over 10 to the lead
            // byte at 9, and three whole characters remain.
            while (cb > 0 && (static_cast<unsigned char>(szValue[cb]) & 0xC0) == 0x80) {
                cb--;
            }
        }
    }
    memcpy(szName, szValue, cb);
    szName[cb] = '\0';
}

}  // namespace orva::log

/*
 * Reads, searches and edits the system crontab and converts its lines to and from schedule
 * structures. BuildLine and ParseLine are the two directions, with percent signs escaped on the
 * way out and unescaped on the way in. FindCommandLine returns a line without its newline, the
 * form RewriteLine needs to find it again for replacement or removal. Signalling the daemon is a
 * separate step, left to HupCrond.
 */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "crontab_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/proc.h"

namespace orva::crontab {

namespace {

// The index is cron's weekday number with 0 for Sunday, so Monday and Thursday together give 2 +
// 16 = 18.
const uint32_t kDayBits[7] = {1, 2, 4, 8, 16, 32, 64};

// One field: up to the next blank or tab, at most cbMax - 1 characters.
const char *TakeField(const char *p, std::string *pOut, size_t cbMax)
{
    while (*p == ' ' || *p == '\t') {
        p++;
    }
    const char *b = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') {
        p++;
    }
    pOut->assign(b, static_cast<size_t>(p - b));
    // An over-long field is cut, but p is already past the whole of it, so the next call starts at
    // the next field.
    if (pOut->size() > cbMax - 1) {
        pOut->resize(cbMax - 1);
    }
    return p;
}

bool ParseInt(const std::string &s, int *pn)
{
    // Nine digits stay within int; a refused text leaves *pn unchanged.
    if (s.empty() || s.size() > 9) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    *pn = atoi(s.c_str());
    return true;
}

// The command as cron hands it to the shell: "\%" is '%'.
std::string UnescapeCommand(std::string_view cmd)
{
    std::string out;
    for (size_t i = 0; i < cmd.size(); i++) {
        // Only the backslash is dropped; the percent sign is copied on the next round, so "a\%b"
        // becomes "a%b".
        if (cmd[i] == '\\' && i + 1 < cmd.size() && cmd[i + 1] == '%') {
            continue;
        }
        out += cmd[i];
    }
    return out;
}

// A time field as cron reads one: numbers, ranges, steps, lists and "*";
// month and weekday (iField 3 and 4) may also be named ("jan", "mon").
bool TimeField(const std::string &field, int iField)
{
    for (char c : field) {
        const bool fName = iField >= 3 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        if (!fName && strchr("0123456789*,-/", c) == nullptr) {
            return false;
        }
    }
    return true;
}

// The command of a timed line: five time fields, the user, the command. An
// "@" line (one word for the time) or anything else has no such command:
// skipping six words there would land inside its command.
bool CommandOfLine(const char *szLine, std::string *pCmd)
{
    const char *p = szLine;
    while (*p == ' ' || *p == '\t') {
        p++;
    }
    if (*p == '#' || *p == '\0') {
        return false;
    }
    std::string field;
    for (int i = 0; i < 6; i++) {
        p = TakeField(p, &field, 1024);
        // "SHELL=/bin/sh" fails on its first letter and "@daily" on the "@"; the sixth field, the
        // user, only has to be present.
        if (field.empty() || (i < 5 && !TimeField(field, i))) {
            return false;
        }
    }
    while (*p == ' ' || *p == '\t') {
        p++;
    }
    *pCmd = UnescapeCommand(p);
    return true;
}

// For the words "rsync -a" and the command "/usr/bin/rsync -a /data" the match is at 9, after a
// slash and before the first blank at 14, and a blank follows it. "/usr/bin/rsync -av" fails the
// end test. Words whose first word holds a slash must match from the start of the command.
bool HoldsWords(const std::string &cmd, std::string_view words)
{
    for (size_t pos = cmd.find(words); pos != std::string::npos; pos = cmd.find(words, pos + 1)) {
        const size_t end = pos + words.size();
        // The program by its path or by its file name, never a later word.
        const bool fStart = pos == 0 || (cmd[pos - 1] == '/' && cmd.find_first_of(" \t") >= pos &&
                                         words.substr(0, words.find_first_of(" \t")).find('/') == std::string_view::npos);
        const bool fEnd = end == cmd.size() || cmd[end] == ' ' || cmd[end] == '\t';
        if (fStart && fEnd) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool BreaksLine(const char *sz)
{
    return strpbrk(sz, "\r\n") != nullptr;
}

// BuildLine's gate for commands: a line break would split the entry in two, and a leading blank
// would be skipped on reading, so the command would not come back as written.
bool CommandRunnable(const char *szCmd)
{
    if (szCmd[0] == '\0' || szCmd[0] == ' ' || szCmd[0] == '\t' || szCmd[0] == '#' || BreaksLine(szCmd)) {
        return false;
    }
    return strstr(szCmd, "\\%") == nullptr;
}

// Cron treats a bare percent sign as a newline and feeds the text after the first one to the
// command as input.
std::string EscapeCommand(const char *szCmd)
{
    std::string out;
    for (const char *p = szCmd; *p != '\0'; p++) {
        if (*p == '%') {
            out += '\\';
        }
        out += *p;
    }
    return out;
}

// Gives 1 with the first matching line in *pLine, 0 when none matches or the file is absent, and
// -1 on failure.
int FindCommandLine(const char *szCmd, std::string *pLine, size_t cbMax)
{
    FILE *fp = fopen(ORVA_CRONTAB_FILE, "re");
    if (fp == nullptr) {
        if (errno == ENOENT) {
            ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
            return 0;
        }
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char *szBuf = nullptr;
    size_t cbBuf = 0;
    ssize_t cch;
    int ret = 0;
    while ((cch = getline(&szBuf, &cbBuf, fp)) >= 0) {
        if (cch > 0 && szBuf[cch - 1] == '\n') {
            szBuf[--cch] = '\0';
        }
        std::string cmd;
        if (!CommandOfLine(szBuf, &cmd) || !HoldsWords(cmd, szCmd)) {
            continue;
        }
        // A match that does not fit is an error, not a cut line, which RewriteLine could not match
        // against the file.
        if (static_cast<size_t>(cch) >= cbMax) {
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            ret = -1;
        } else {
            pLine->assign(szBuf, static_cast<size_t>(cch));
            ret = 1;
        }
        break;
    }
    // getline returns -1 both at the end and on a read error; ferror keeps a failed read from
    // being reported as not found.
    if (ret == 0 && ferror(fp)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        ret = -1;
    } else if (ret == 0) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
    }
    free(szBuf);
    fclose(fp);
    return ret;
}

// Replaces the first line equal to the given one, or drops it when szNewLine is null. Later
// duplicates are kept, and without a match the contents are committed unchanged.
int RewriteLine(const std::string &line, const char *szNewLine)
{
    FILE *fpIn = fopen(ORVA_CRONTAB_FILE, "re");
    if (fpIn == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_CRONTAB_FILE, fpIn) != 0) {
        return -1;
    }
    char *szBuf = nullptr;
    size_t cbBuf = 0;
    ssize_t cch;
    bool fDone = false;
    bool fOk = true;
    while (fOk && (cch = getline(&szBuf, &cbBuf, rw.fpIn)) >= 0) {
        const size_t cchLine = cch > 0 && szBuf[cch - 1] == '\n' ? static_cast<size_t>(cch - 1) : static_cast<size_t>(cch);
        if (!fDone && line.compare(0, std::string::npos, szBuf, cchLine) == 0) {
            fDone = true;
            if (szNewLine != nullptr) {
                fOk = fputs(szNewLine, rw.fpOut) != EOF && fputc('\n', rw.fpOut) != EOF;
            }
            continue;
        }
        fOk = fwrite(szBuf, 1, static_cast<size_t>(cch), rw.fpOut) == static_cast<size_t>(cch);
    }
    free(szBuf);
    // A failure on either side abandons the rewrite, since committing would install a truncated
    // crontab.
    if (!fOk || ferror(rw.fpIn)) {
        ORVA_ERR_SET(fOk ? ORVA_ERR_READ : ORVA_ERR_WRITE);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw);
}

int ParseLine(const char *szLine, PORVASCHEDULE pSchedule)
{
    static const char kFunc[] = "ORVAScheduleGet";
    std::string minute, hours, dom, month, wday, user;
    const char *p = TakeField(szLine, &minute, 1024);
    p = TakeField(p, &hours, 20);
    bool fFormat = true;
    p = TakeField(p, &dom, 1024);
    // Once a field does not fit, the later ones are not taken. A day or month other than "*"
    // leaves wday empty and so fails the check below; a user other than root leaves only the
    // command empty.
    fFormat = dom == "*";
    if (fFormat) {
        p = TakeField(p, &month, 1024);
        fFormat = month == "*";
    }
    if (fFormat) {
        p = TakeField(p, &wday, 20);
        p = TakeField(p, &user, 1024);
        fFormat = user == "root";
    }
    std::string cmd;
    if (fFormat) {
        while (*p == ' ' || *p == '\t') {
            p++;
        }
        cmd = UnescapeCommand(p);
        if (cmd.size() > sizeof(pSchedule->szCmd) - 1) {
            cmd.resize(sizeof(pSchedule->szCmd) - 1);
        }
    }
    if (wday.empty() || hours.empty()) {
        syslog(LOG_ERR, "%s(%d): wday or hours field from /etc/crontab is empty ", kFunc, __LINE__);
        return -1;
    }
    int nMinute = 0;
    ParseInt(minute, &nMinute);
    uint32_t mask = 0;
    if (wday == "*") {
        mask = 0x7F;
    } else {
        size_t pos = 0;
        // "1,3,5" sets 2 + 8 + 32 = 42; parts that are not plain numbers add no bit.
        while (pos <= wday.size()) {
            size_t end = wday.find(',', pos);
            std::string num = wday.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            int d = 0;
            if (ParseInt(num, &d)) {
                if (d > 7) {
                    syslog(LOG_ERR, "%s(%d): wday field exceeded. : %d", kFunc, __LINE__, d);
                } else if (d < 7) {
                    mask |= kDayBits[d];
                }
            }
            if (end == std::string::npos) {
                break;
            }
            pos = end + 1;
        }
    }
    int start = 0, end = 0, interval = 0;
    // Takes "8-20/4" or a single hour of one or two digits; "*", lists and ranges without a step
    // are refused.
    if (hours.find('-') != std::string::npos && hours.find('/') != std::string::npos) {
        if (sscanf(hours.c_str(), "%d-%d/%d", &start, &end, &interval) != 3) {
            syslog(LOG_ERR, "%s(%d): hour field format error. : %s", kFunc, __LINE__, hours.c_str());
            return -1;
        }
    } else if (hours.size() > 2 || !ParseInt(hours, &start)) {
        syslog(LOG_ERR, "%s(%d): hour field format error. : %s", kFunc, __LINE__, hours.c_str());
        return -1;
    } else {
        end = start;
    }
    if (start < 0 || start >= 24 || end < 0 || end > 23 || interval < 0 || interval > 23) {
        syslog(LOG_ERR, "%s(%d): hour field exceeded. : ", kFunc, __LINE__);
        return -1;
    }
    pSchedule->wdayMask = mask;
    pSchedule->hourStart = start;
    pSchedule->hourEnd = end;
    pSchedule->hourInterval = interval;
    pSchedule->minute = nMinute;
    // "8-20/4" runs at 8, 12, 16 and 20: (20 - 8) / 4 + 1 = 4. Interval 0 means one run and is
    // tested first to avoid dividing by zero.
    pSchedule->nTimes = interval == 0 ? 1 : (end - start) / interval + 1;
    memset(pSchedule->szCmd, 0, sizeof(pSchedule->szCmd));
    memcpy(pSchedule->szCmd, cmd.data(), cmd.size());
    return 1;
}

int BuildLine(const ORVASCHEDULE *p, char *szLine, int cbLine, const char *szFunc)
{
    if (p == nullptr) {
        syslog(LOG_ERR, "%s(%d): PORVASCHEDULE is NULL", szFunc, __LINE__);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const char *szCmd = p->szCmd;
    // The fixed array may be full, so its NUL is looked for before string functions read it.
    bool fCmdOk = memchr(szCmd, '\0', sizeof(p->szCmd)) != nullptr && CommandRunnable(szCmd);
    if ((p->wdayMask & 0x7F) == 0 || p->hourStart < 0 || p->hourStart > 23 || p->hourEnd < 0 || p->hourEnd > 23 ||
        p->hourStart > p->hourEnd || p->hourInterval < 0 || p->hourInterval > 23 || p->minute < 0 ||
        p->minute > 59 || !fCmdOk) {
        syslog(LOG_ERR, "%s(%d): time or command error %d,%d,%d,%d,%s", szFunc, __LINE__, p->hourStart, p->minute,
               p->hourInterval, p->hourEnd, fCmdOk ? szCmd : "");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    std::string wday;
    if (p->wdayMask == 0x7F) {
        wday = "*";
    } else {
        for (int d = 0; d < 7; d++) {
            if (p->wdayMask & kDayBits[d]) {
                if (!wday.empty()) {
                    wday += ',';
                }
                wday += static_cast<char>('0' + d);
            }
        }
    }
    char szHours[40];
    // With interval 0 hourEnd is not written; ParseLine reads such a line back with hourEnd equal
    // to hourStart.
    if (p->hourInterval == 0 || p->hourStart == p->hourEnd) {
        snprintf(szHours, sizeof(szHours), "%d", p->hourStart);
    } else {
        snprintf(szHours, sizeof(szHours), "%d-%d/%d", p->hourStart, p->hourEnd, p->hourInterval);
    }
    int n = snprintf(szLine, static_cast<size_t>(cbLine), "%d\t%s\t*\t*\t%s\troot\t%s", p->minute, szHours,
                     wday.c_str(), EscapeCommand(szCmd).c_str());
    // snprintf returns the length it needed, so cbLine or more means the line was cut.
    if (n < 0 || n >= cbLine) {
        syslog(LOG_ERR, "%s(%d): time or command error %d,%d,%d,%d,%s", szFunc, __LINE__, p->hourStart, p->minute,
               p->hourInterval, p->hourEnd, szCmd);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    return 0;
}

void HupCrond()
{
    // A missing pid file is taken as no daemon to signal and ends quietly; a failed signal is only
    // logged.
    if (access(ORVA_CROND_PID_FILE, F_OK) != 0) {
        return;
    }
    if (OLIBCProcSignalByPidFile(ORVA_CROND_PID_FILE, SIGHUP) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to hup crond", ORVA_SRC, __LINE__);
    }
}

}  // namespace orva::crontab

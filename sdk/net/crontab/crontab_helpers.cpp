#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "crontab_internal.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

namespace orva::crontab {

namespace {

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
    if (pOut->size() > cbMax - 1) {
        pOut->resize(cbMax - 1);
    }
    return p;
}

bool ParseInt(const std::string &s, int *pn)
{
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

}  // namespace

bool BreaksLine(const char *sz)
{
    return strpbrk(sz, "\r\n") != nullptr;
}

int ParseLine(const char *szLine, PORVASCHEDULE pSchedule)
{
    static const char kFunc[] = "ORVAScheduleGet";
    std::string minute, hours, dom, month, wday, user;
    const char *p = TakeField(szLine, &minute, 1024);
    p = TakeField(p, &hours, 20);
    bool fFormat = true;
    p = TakeField(p, &dom, 1024);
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
        cmd = p;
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
    bool fCmdOk = memchr(szCmd, '\0', sizeof(p->szCmd)) != nullptr && szCmd[0] != '\0' && !BreaksLine(szCmd);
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
    if (p->hourInterval == 0 || p->hourStart == p->hourEnd) {
        snprintf(szHours, sizeof(szHours), "%d", p->hourStart);
    } else {
        snprintf(szHours, sizeof(szHours), "%d-%d/%d", p->hourStart, p->hourEnd, p->hourInterval);
    }
    int n = snprintf(szLine, static_cast<size_t>(cbLine), "%d\t%s\t*\t*\t%s\troot\t%s", p->minute, szHours,
                     wday.c_str(), szCmd);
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
    if (access(ORVA_CROND_PID_FILE, F_OK) != 0) {
        return;
    }
    if (OLIBCProcSignalByPidFile(ORVA_CROND_PID_FILE, SIGHUP) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to hup crond", ORVA_SRC, __LINE__);
    }
}

}  // namespace orva::crontab

#ifndef ORVA_DOMAIN_INTERNAL_H
#define ORVA_DOMAIN_INTERNAL_H

/* Helpers of the domain module: running the SMB client tools, server
 * lists, and the parsers of the tools' answers (pure, so that they can be
 * fuzzed without the tools). */

#include <stddef.h>

#include <string>
#include <vector>

#include "orva/domain.h"
#include "orva/proc.h"

namespace orva::domain {

/* Output kept of a tool's answer; the parts read are a few lines. */
constexpr size_t kToolOutputMax = 1024 * 1024;

/* The usable entries of a server list (at most cchMax characters of it):
 * split at ",", entries holding "*" skipped, the port cut at the first ":",
 * trailing line ends and blanks trimmed, empty entries skipped. */
std::vector<std::string> ServerEntries(const char *szList, size_t cchMax);

/* Runs argv[0] with argv through OLIBCProcExecIO. -1 (0x2A00) without
 * starting anything when argv[0] is not an executable file, else the
 * helper's result. */
int Run(const std::vector<std::string> &argv, const OLIBPROCIO *pIO);

/* Runs argv[0] and captures its standard output (error output dropped).
 * The exit status, or -1 as Run; *pOut holds the output. */
int RunCapture(const std::vector<std::string> &argv, std::string *pOut);

/* The first line of szText without its line end, at most cchMax bytes. */
std::string FirstLine(const char *szText, size_t cchMax);

/* The same of a tool's whole answer, NULs kept: a line that holds one was
 * cut short for the C readers and is no answer. */
std::string FirstLine(const std::string &text, size_t cchMax);

/* Splits "DOMAIN\user%password": 0, or the 1-based part (1 domain, 2 user,
 * 3 password) that does not fit its buffer. */
int AuthUserSplit(const std::string &line, char *szDomain, size_t cbDomain, char *szUser, size_t cbUser,
                  char *szPass, size_t cbPass);

/* The workgroup of nmblookup's answer: 1 with the name in szOut, 0 when no
 * group line names one. Lines are taken in pieces of at most 1023 bytes; a
 * piece holding a NUL names none. */
int WorkgroupFromAnswer(const std::string &answer, char *szOut, size_t cbOut);

/* The SID of "wbinfo -D": 1 with it in szSID, -1 with 0x2900 (too small)
 * or 0xDB00 (no SID line; a line holding a NUL or no SID text is none). */
int SidFromAnswer(const std::string &answer, char *szSID, size_t cbSID);

/* The name of "wbinfo -s": the first line (at most 1023 bytes) cut at its
 * last blank, at most cbName - 1 bytes. 0, or -1 without output or when
 * that line holds a NUL. */
int NameFromSidAnswer(const std::string &answer, char *szName, size_t cbName);

/* One domain part of an account database: its list, how to tell that the
 * list changed since the database's sync time (1, 0, -1 when the check
 * failed, -2 when the database could not be opened, 0x0900 recorded) and
 * how to rebuild the database. */
struct RefreshKind {
    unsigned fGroup;
    const char *szList;
    const char *szKind;  // "user" or "group", as logged
    int (*pfnListChanged)(const char *szList);
    int (*pfnRebuild)(void);
    int priSuccess;      // syslog priority of the success line
};

/* The refresh of a database's domain part: 1 rebuilt, 0 nothing needed or
 * possible, -1 failed. Logs under szSrc and line. In the background fetch's
 * process (the process id changed across the fetch call) it completes with
 * the new list and ends that process instead of returning. */
int Refresh(int fForce, const RefreshKind &kind, const char *szSrc, int line);

/* The files a join backs up (".bak" beside each): smb.conf, the private
 * workgroup, domain_user, domain_group, then domain_group_member, which is
 * copied only; the first kBackupRestored are put back by the restore. */
extern const char *const kBackupSet[5];
extern const size_t kBackupRestored;

}  // namespace orva::domain

#endif

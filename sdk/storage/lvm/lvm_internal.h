#ifndef ORVA_LVM_INTERNAL_H
#define ORVA_LVM_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <string_view>

#include "orva/lvm.h"

/* Port kind of the expansion unit's disks: with the internal ports, the
 * unit's own disks. */
#define LVM_PORT_EXPANSION 3

/* The command line of argv for logs: its elements joined by blanks, cut to
 * cbText. */
void LvmICommandText(const char *const rgszArgv[], char *szText, size_t cbText);

/* Runs rgszArgv[0] with rgszArgv (NULL-terminated) and its standard output
 * into *pszOut (a heap text, free()). The exit status, or -1 when it could
 * not run or was killed (*pszOut NULL). */
int LvmIToolOutput(const char *const rgszArgv[], char **pszOut);

/* The same for a listing that must be trusted: 0 with the output when the
 * tool exited 0 or printed at least one line before a non-zero exit; else
 * -1 with *pszOut NULL. */
int LvmIListingOutput(const char *const rgszArgv[], char **pszOut);
/* The same, logging a failure with the command as from szSrc:line. */
int LvmIListingOrLog(const char *const rgszArgv[], char **pszOut, const char *szSrc, int line);

/* Runs rgszArgv[0] with all output discarded: 0 on exit 0, else -1. */
int LvmIToolRun(const char *const rgszArgv[]);

/* The next line of the text at *ppch (up to "\n" or the end; the last
 * fragment counts only when not empty) as *ppchLine and its length without
 * the "\n"; *ppch moves past it. 1, or 0 at the end. */
int LvmINextLine(const char **ppch, const char **ppchLine, size_t *pcchLine);

/* Splits sv at any byte of szDelims, empty tokens skipped, into at most
 * cMax tokens. The number stored. */
size_t LvmISplit(std::string_view sv, const char *szDelims, std::string_view *rgTok, size_t cMax);
/* Copies sv into szDst when it fits with its NUL: true; else false with
 * szDst emptied. */
bool LvmICopy(std::string_view sv, char *szDst, size_t cbDst);
/* The decimal value of the digits sv begins with (up to the first
 * non-digit), saturated at UINT64_MAX. */
uint64_t LvmIDecimal(std::string_view sv);
/* sv without leading and trailing blanks, tabs and carriage returns. */
std::string_view LvmITrim(std::string_view sv);

/* A volume-group listing line: name, uuid, size, free and extent size split
 * at blanks and "|"; the path "/dev/%s" of the name. 0, or -1 (logged) when
 * tokens are missing or do not fit. */
int LvmIVgSbLineParse(const char *szLine, size_t cchLine, LVM_VG_SB *pVgSb);
/* A logical-volume listing line of the group at szVGPath: name, uuid and
 * size split at blanks and "|". 0, or -1 (logged). */
int LvmILvLineParse(const char *szLine, size_t cchLine, const char *szVGPath, ORVALVINFO *pLv);
/* The PV list and the LV list of pVgSb from the group's listings (logged
 * failures leave what was read). */
void LvmIVgSbEnumPv(LVM_VG_SB *pVgSb);
void LvmIVgSbEnumLv(LVM_VG_SB *pVgSb);
/* The "/dev/%s/%s" of the LV on szPVPath from the text of the PV-to-LV
 * listing (colon-separated). 0, or -1 (a missing column logged). */
int LvmILvpathFromListing(const char *szText, const char *szPVPath, char *szLVPath, size_t cbLVPath);

/* ORVALvmPvParseLine of a line given by its length. */
int LvmIPvLineParse(const char *szLine, size_t cchLine, LVM_PV_SB *pPvSb);

/* Puts a new record at the head of *ppList: 0, or -1 (nothing changed). */
int ORVALvmPvSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pPvSb);

/* Whether szVGPath is "/dev/vg..." naming one directory right under /dev. */
bool LvmIVgPathIsSafe(const char *szVGPath);

#endif

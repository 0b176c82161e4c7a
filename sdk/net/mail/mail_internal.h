// Shared pieces of the mail module.
#ifndef ORVA_MAIL_INTERNAL_H
#define ORVA_MAIL_INTERNAL_H

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#include <functional>

#include "orva/mail.h"

// The steps of the template reading (each in its own file).

// Copies the tag's section of the template into szWorkFile. 0 when the
// section was found, -1 when not or on failure.
int MailIReadTagSection(const char *szLang, const char *szTag, const char *szWorkFile, const char *szTemplateDir);
// Sets the module's variables into *ppshHash and replaces every key of the
// hash in szWorkFile by its value. 0 or -1.
int MailIConvertFile(const char *szWorkFile, OLIBSZHASH **ppshHash);
// Splits the working file into subject and body. 0 or -1.
int MailIGetSubjectAndContent(const char *szWorkFile, char *szSubject, int cbSubject, char *szBody, int cbBody);
// Appends ", http://<host>:<port>/" when there is an external address.
void MailIExternalUrlAppend(char *szList, int cbList);
// The DDNS host name (first output line of the DDNS tool, line end removed)
// into szBuf. 0, or -1 when the tool cannot be run or fails.
int MailIDdnsHostnameGet(char *szBuf, int cbBuf);

namespace orva::mail {

constexpr const char *kConf = "/etc/orvainfo.conf";
constexpr const char *kDefaultsConf = "/etc.defaults/orvainfo.conf";
constexpr int kTemplatePathSize = 128;

// The template path of the language and directory into szPath (128 bytes).
// False when it would not fit (never cut: a cut path names another file).
bool TemplatePath(const char *szLang, const char *szTemplateDir, char *szPath, size_t cbPath);
// A settings value into szValue: 1 found, 0 missing or empty ("" stored),
// -1 unreadable (also a value longer than cbValue - 1).
int ConfRead(const char *szFile, const char *szKey, char *szValue, int cbValue);
// The host name up to its first blank, '.' or tab ("" when it cannot be had).
void HostName(char *szHost, size_t cbHost);
// The web port: admin_port, "5000" when missing or unreadable.
void WebPort(char *szPort, size_t cbPort);
// Appends szText to the list in szList (cbList bytes), cut to fit.
void Append(char *szList, size_t cbList, const char *szText);
// Frees what a mail record holds, the way the mail-sender library does, for
// a record filled without the library at hand; the record is zeroed.
void SmtpRecordFree(ORVASMTP *pSmtp);
// Frees a node list.
void AddrListFree(ORVAMAILADDR *pNode);
// Frees a text after wiping it.
void FreeWiped(char *sz);
// A section header of a template: more than two characters with its line
// feed (cbLine as read), '[' first.
bool IsSectionHeader(const char *szLine, ssize_t cbLine);
// The header's name: the text between '[' and the last ']' (cut there, in
// place), or null when the line has no ']'.
const char *SectionName(char *szLine);
// Sets the module's variables (%COMPANY_NAME%, %HOSTNAME%, %IP_ADDR%,
// %HTTP_URL%, %DATE%, %TIME%) into *ppshHash; fSms: the SMS form of
// %HTTP_URL% (port 5000, no external address). 0 or -1.
int SetVariables(OLIBSZHASH **ppshHash, bool fSms);
// Replaces every key of the hash in szFile by its value, in key order. 0 or
// -1.
int ReplaceKeys(const char *szFile, const OLIBSZHASH *pshHash);
// True when the text (null: false) holds CR or LF: in a value that reaches
// a mail header, an SMTP command, a URL or another program's input line, it
// would start a header, command or request of its own.
bool BreaksLine(const char *sz);
// The longest prefix of szText of at most cbMax bytes that ends on a UTF-8
// character boundary.
size_t Utf8Cut(const char *szText, size_t cbMax);
// Runs fn in a background process that holds none of the caller's named
// locks and ends after it; the caller goes on at once. A failed fork is
// logged as from szSrc:line.
void InBackground(const std::function<void()> &fn, const char *szSrc, int line);

// How a tag-section copy logs: "<file> (<line>) <text>" (the mail
// templates) or "<file>:<line> <text>".
enum class LogForm { kMail, kPlain };
// Copies the tag's section of the language's template into szWorkFile (made
// by the caller with mkstemp: never opened through a link). writeLine writes
// what it keeps of each line to fpOut and gives null, or the text it failed
// to write. 0 when the section was found and written, -1 when not or on
// failure (logged in form as from szSrc:line).
int TagSectionCopy(const char *szLang, const char *szTag, const char *szWorkFile, const char *szTemplateDir,
                   const std::function<const char *(char *szLine, FILE *fpOut)> &writeLine, LogForm form,
                   const char *szSrc, int line);

}  // namespace orva::mail

#endif

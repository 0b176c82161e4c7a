// Shared pieces of the FTP and SFTP sources.
#ifndef ORVA_FTPUTIL_INTERNAL_H
#define ORVA_FTPUTIL_INTERNAL_H

#include <stdio.h>

#include <string>
#include <string_view>

#include "orva/ftputil.h"
#include "orva/list.h"

namespace orva::ftputil {

/* 1 when the key's value is "yes" (any case); 0 when it is not, absent or
 * unreadable. */
int KeyIsYes(const char *szKey);

/* The index of an item of the list equal to szName ignoring case (the
 * collation of the list's case search), or -1. Works on a list of any sort
 * mode. */
int ListCaseIndex(const OLIBSZLIST *pslList, const char *szName);

/* Reads the next whole line of fp into *pLine without its line feed; false
 * at the end or on a read error (ferror tells). */
bool ReadLine(FILE *fp, std::string *pLine);

/* The client field of a TCP-wrapper line: the text between the first and
 * the second ':' (or the end), trimmed of blanks and one pair of quotes.
 * False when the line has no ':'. */
bool DenyClientField(std::string_view line, std::string *pField);

/* Runs szfProg with up to two words and waits; a non-zero exit is logged
 * with its status. The status, or -1 (error recorded) when the program
 * cannot be run. */
int RunProgram(const char *szfProg, const char *szWord1, const char *szWord2);

/* Rewrites the chroot list from fpIn (null: a new list; the stream
 * belongs to the call) through the safe rewrite: comment and empty lines
 * dropped, the lines naming an item of pslDel (ignoring case) dropped, the
 * items of pslAdd that the list already holds removed from pslAdd and the
 * others appended in their order. 0 or -1 with the list untouched. */
int ChrootRewrite(FILE *fpIn, OLIBSZLIST *pslAdd, const OLIBSZLIST *pslDel);

/* Whether an item of the list holds a line break (it would be written as a
 * line of its own). */
bool ListHasLineBreak(const OLIBSZLIST *pslList);

}  // namespace orva::ftputil

#endif

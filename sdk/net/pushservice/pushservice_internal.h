// Shared pieces of the push channel.
#ifndef ORVA_PUSHSERVICE_INTERNAL_H
#define ORVA_PUSHSERVICE_INTERNAL_H

#include <stddef.h>

#include <string>

#include "orva/notify.h"

namespace orva::push {

constexpr const char *kConf = "/etc/orvainfo.conf";
constexpr const char *kDefaults = "/etc.defaults/orvainfo.conf";
constexpr const char *kVersion = "/etc.defaults/VERSION";
constexpr const char *kSuccess = "\"success\":true";

// A settings value into szValue: 1 found, 0 missing or empty, -1 failure
// (also a value that does not fit).
int ConfGet(const char *szFile, const char *szKey, char *szValue, int cbValue);
// Writes key="value" into the settings file under its lock (5 s); true on
// success.
bool ConfSet(const char *szKey, const char *szValue);
// Appends name=value to an HTML form body, both percent-encoded.
void FormAppend(std::string &body, const char *szName, const char *szValue);
// Appends the text as a JSON string (with its quotes).
void JsonAppend(std::string &out, const char *szText);
// Reads curl's "-i" output: the status of the final header block and the
// first non-empty body line (line end removed, cut to cbLine). 0 when both
// were found; -1 with the error recorded (0x0A00 empty answer or a body line
// holding a NUL, 0x0D00 arguments) and the Part's texts logged.
int ResponseParse(const char *pOut, size_t cbOut, int *pStatus, char *szLine, int cbLine);
// Sets the token and, with szSerialKey, the serial number into the table.
// 0, or -1 after "Failed to get vkr token.".
int TokenSet(OLIBSZHASH **ppshRequest, const char *szSerialKey);
// The messenger registrations: fSkype selects the keys and texts.
int UpdateImAccount(bool fSkype, const char *szAccount, const char *szCategory, char *szResponse, int cbResponse);

}  // namespace orva::push

#endif

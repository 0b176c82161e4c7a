// Shared pieces of the SMS module.
#ifndef ORVA_SMS_INTERNAL_H
#define ORVA_SMS_INTERNAL_H

#include <string>

#include "orva/hash.h"
#include "orva/sms.h"

namespace orva::sms {

constexpr const char *kSection = "orvasms";
constexpr size_t kPasswordSize = 25;
constexpr size_t kPhoneSize = 64;

// A new heap copy of the hash's value of szKey into *pszOut; false with
// 0x2000 and the log when the key is missing, 0x0200 without memory; logged
// and recorded with the caller's file and line.
bool TakeKey(const OLIBSZHASH *pshHash, const char *szKey, char **pszOut, const char *szFile, int line);
// A decimal value as a 32-bit number (clamped; 0 when not a number).
int32_t Number(const char *sz);
// Every byte outside the unreserved set of RFC 3986 as %XX.
std::string PercentEncode(const std::string &text);
// Replaces the first occurrence of the placeholder; false when missing.
bool ReplaceFirst(std::string *pText, const std::string &placeholder, const std::string &value);
// The URL of the template with user, password and text put in (values as
// given, already encoded); false when a placeholder is missing or the result
// would not fit ORVA_SMS_URL_SIZE with its NUL.
bool UrlBuild(const std::string &urlTemplate, const std::string &user, const std::string &password,
              const std::string &text, std::string *pUrl);
// The number of phone n (1 or 2) as the mode wants it.
std::string PhoneForm(const char *szPhone, int phoneMode, int n);
// The text after "Subject: " of each line of the tag's section in the
// English template (of the directory, null: the default) into the working
// file. 0 when the section was found, else -1.
int SectionRead(const char *szTag, const char *szWorkFile, const char *szTemplateDir);
// Runs the background variant's work in a detached grandchild.
void SendInBackground(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms, int category, int phoneMode);

}  // namespace orva::sms

#endif

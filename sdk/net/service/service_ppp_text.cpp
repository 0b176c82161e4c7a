/*
 * Converts user names and passwords to and from the text form of the PPP files. Each writer has a
 * matching reader, so a change to one escape rule must be made on both sides.
 */
#include "service_internal.h"

namespace orva::service {

std::string PppEscapeUser(const char *szUser)
{
    std::string out;
    for (const char *p = szUser; *p != '\0'; ++p) {
        if (*p == '#') {
            out += '\\';
        }
        out += *p;
    }
    return out;
}

std::string PppUnescapeUser(const std::string &user)
{
    std::string out;
    for (size_t i = 0; i < user.size(); ++i) {
        // For a\#b the backslash is dropped and a#b results; a backslash before another character
        // stays.
        if (user[i] == '\\' && i + 1 < user.size() && user[i + 1] == '#') {
            continue;
        }
        out += user[i];
    }
    return out;
}

std::string PppQuotePassword(const char *szPassword)
{
    std::string out = "\"";
    for (const char *p = szPassword; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
        }
        out += *p;
    }
    return out + "\"";
}

std::string PppPasswordField(const std::string &field)
{
    if (field.empty() || field[0] != '"') {
        return field;
    }
    std::string out;
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] == '"') {
            break;
        }
        // The character after a backslash is taken literally, so an escaped quote does not end the
        // word.
        if (field[i] == '\\' && i + 1 < field.size()) {
            ++i;
        }
        out += field[i];
    }
    return out;
}

}  // namespace orva::service

#ifndef ORVA_SERVICE_INTERNAL_H
#define ORVA_SERVICE_INTERNAL_H

#include <string>

#include "orva/service.h"

/* One row of the service table and the factory-settings keys that make the
 * service supported (any of them "yes"). */
struct ServiceRow {
    const char *szName;
    const char *szLinkPath;
    int32_t shareType;
    int32_t fSupported;
    int32_t placement;
    uint32_t volumeKinds;
    const char *rgszKeys[3];
};

/* Indexed by id; row 0 is empty. */
extern const ServiceRow g_rgServiceTable[ORVA_SERVICE_ID_MAX + 1];


namespace orva::service {

/* The number of running processes whose program name ("/proc/<pid>/comm")
 * is exactly "ftpd", the caller left out (the listing matches any line
 * holding the text, "sftpd" too); -1 with the listing's code. Service
 * control counts with it before it stops or restarts FTP. */
int FtpdCount();

/* Runs a start script or tool with one word (NULL: none), output
 * discarded; a non-zero exit is logged with its status. The exit status, or
 * -1 when it could not be run. */
int RunTool(const char *szfProg, const char *szWord);

}  // namespace orva::service


namespace orva::service {

/* "#" written as a backslash and "#" (user names in the PPP files). */
std::string PppEscapeUser(const char *szUser);
/* The reverse: a backslash before "#" is dropped. */
std::string PppUnescapeUser(const std::string &user);
/* A password as one double-quoted word, '"' and '\' escaped. */
std::string PppQuotePassword(const char *szPassword);
/* The password field of a "pap-secrets" line (trimmed): a quoted word is
 * unquoted, anything else (older files) taken as it stands. */
std::string PppPasswordField(const std::string &field);

}  // namespace orva::service

#endif

// Private helpers of the web server, application-port and PHP steps.
#ifndef NOVATOR_LIB_WEB_INTERNAL_H
#define NOVATOR_LIB_WEB_INTERNAL_H

#include <functional>
#include <string>

#include "../common/common_internal.h"

#define UPDT_PHP_INI "/usr/orva/etc/php.ini"
#define UPDT_PHP_PREFERENCE "/usr/orva/etc/preference"
#define UPDT_PHP_BASEDIR_KEY "open_basedir"

// Reads `open_basedir` of the PHP user settings (its last line, as PHP
// does) into szValue (cbValue bytes) and trims it. Its length, or -1 when
// the key is missing or cannot be read (logged with the error record).
int UPDTIPhpOpenBasedirRead(char *szValue, int cbValue);

// The platform's busybox, whose find and sed edit files in place.
#define UPDT_BUSYBOX "/bin/busybox"

// What an edit makes of a file's text.
using UPDTISEDRESULT = std::function<std::string(const std::string &)>;

// Runs "busybox find <dirs> -type f [-name <szName>] -exec sed -i <szExpr>
// {} +" and waits for it, then syncs the files it picks and their folders.
// 0 when it exited with 0 (no sed failed) and everything was synced, else -1.
// busybox sed renames its output over the file even when writing it failed:
// given fnResult, a file that afterwards holds neither its text before nor
// fnResult's of it gets its text before back, and the edit fails.
int UPDTIBusyboxFindSed(const char *const *rgszDirs, int nDirs, const char *szName, const char *szExpr,
                        const UPDTISEDRESULT &fnResult = nullptr);

#endif

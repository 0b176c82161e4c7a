// Private helpers of the configuration steps.
#ifndef NOVATOR_LIB_INTERNAL_H
#define NOVATOR_LIB_INTERNAL_H

#define UPDT_PHP_INI          "/usr/orva/etc/php.ini"
#define UPDT_PHP_PREFERENCE   "/usr/orva/etc/preference"
#define UPDT_PHP_BASEDIR_KEY  "open_basedir"

// Reads `open_basedir` of the PHP user settings into szValue (cbValue
// bytes) and trims it. Its length, or -1 when the key is missing or cannot
// be read (logged with the error record).
int UPDTIPhpOpenBasedirRead(char *szValue, int cbValue);

#endif

// Private helpers of the configuration steps.
#ifndef NOVATOR_LIB_INTERNAL_H
#define NOVATOR_LIB_INTERNAL_H

#define UPDT_PHP_INI          "/usr/orva/etc/php.ini"
#define UPDT_PHP_PREFERENCE   "/usr/orva/etc/preference"
#define UPDT_PHP_BASEDIR_KEY  "open_basedir"

// The NTP server an old build set by default, and the one that replaces it.
#define UPDT_NTP_SERVER_OLD   "time.vendor.example"
#define UPDT_NTP_SERVER_NEW   "pool.time.example"

// The appliance-settings key that keeps the SNMP daemon's local read-only
// community, made once per unit.
#define UPDT_SNMP_COMMUNITY_KEY "novator_snmp_community"

// The error record's code, file and line for a "[0x%04X %s:%d]" format.
#define UPDT_ERR_ARGS                                                           \
    OLIBCErrGet(), (OLIBCErrGetFile() != nullptr ? OLIBCErrGetFile() : ""), \
        OLIBCErrGetLine()

// Reads `open_basedir` of the PHP user settings into szValue (cbValue
// bytes) and trims it. Its length, or -1 when the key is missing or cannot
// be read (logged with the error record).
int UPDTIPhpOpenBasedirRead(char *szValue, int cbValue);

#endif

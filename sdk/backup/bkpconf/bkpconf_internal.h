// Shared pieces of the backup job settings: the library's logger, value
// readers, the job-file reader and the write procedure of one job.
#ifndef ORVA_BKPCONF_INTERNAL_H
#define ORVA_BKPCONF_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "orva/bkpconf.h"
#include "orva/hash.h"

// Logger categories.
#define BKP_LOG_GENERAL 0
#define BKP_LOG_LOCAL   1
#define BKP_LOG_NET     2
#define BKP_LOG_S3      3

// The backup library's logger: syslog at error priority when the level is
// not above the category's threshold (all thresholds are 1, every message
// is logged at level 0).
void BkpILog(int level, int category, const char *szFormat, ...) __attribute__((format(printf, 3, 4)));

#define BKP_LOG(category, fmt, ...) \
    BkpILog(0, (category), "%s:%d " fmt, ORVA_SRC, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// A heap copy of the key's value, or of szDefault when the key is missing.
char *BkpIDupValue(const OLIBSZHASH *pshHash, const char *szKey, const char *szDefault);
// The key's value as a decimal number (strtol base 10, clamped to 32 bits
// as the appliance's long is), or iDefault when the key is missing.
int32_t BkpIIntValue(const OLIBSZHASH *pshHash, const char *szKey, int32_t iDefault);
// Wipes and frees a text that may hold a secret.
void BkpIWipeFree(char *sz);
// Wipes a hash's whole block (its values may be secrets) and frees it.
void BkpIHashWipeFree(OLIBSZHASH *pshHash);

// The counted reader of a job file: the records of at most cBkpset headers
// into *pppRecords. The number of records, or -1 (nothing allocated, the out
// argument null).
int BackupIConfRead(const char *szFile, int kind, int cBkpset, void ***pppRecords);
// Counts the headers of szFile and reads them (the public reader on any
// file).
int BackupIConfGetAllFile(const char *szFile, int kind, void ***pppRecords);

// One key and its text, in the order they are set.
struct BkpIPair {
    const char *szKey;
    const char *szValue;
};

// How one job is written.
struct BkpIWrite {
    const char *szFile;
    int category;
    bool fStatCheck;         // stat the file (0x2700) rather than test existence
    const char *szOldName;   // null or "": add
    const char *szName;      // the record's job name
    const BkpIPair *rgPairs;
    size_t nPairs;
};

// The write procedure of one job. 0 or -1.
int BkpIConfWrite(const BkpIWrite *pWrite);

// A decimal text on the heap, or null (no memory).
char *BkpIFormatInt(int32_t value);

// The texts of the local destination types 0 to 4, in order.
extern const char *const g_rgszLocalBkpDestType[5];

#endif

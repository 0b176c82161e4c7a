// Private pieces of the iSCSI configuration module.
#ifndef ORVA_ISCSI_INTERNAL_H
#define ORVA_ISCSI_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "orva/hash.h"
#include "orva/iscsi.h"
#include "../storage_internal.h"

namespace orva::iscsi {

// Whether one section's keys make a record of the file's kind (the record
// is freed again).
typedef bool (*SectionLoadsFn)(const OLIBSZHASH *pshHash);

// One of the four files and its storage lock.
struct ConfFile {
    const char *szPath;
    uint32_t lockType;
    const char *szLockWhat;   // "target" or "action", as the lock message names it
    bool fSecret;             // holds CHAP secrets: kept 0600
    SectionLoadsFn pfnLoads;  // null for a file the loader never reads
};

extern const ConfFile kTargetFile;
extern const ConfFile kLunFile;
extern const ConfFile kMappingFile;
extern const ConfFile kAclFile;

// Takes the file's storage lock for 10 seconds: the semaphore id, or -1
// after logging "failed to lock iscsi <what>, orvaerr=[...]". A lock that
// was not taken is not released, so 0x2E00 stays for the caller.
int Lock(const ConfFile &file);

// Whether a text value reads back from a settings line exactly as written:
// no CR or LF, no blank or tab at either end, not one pair of enclosing
// double quotes.
bool ValueReadsBack(const char *szValue);

// Whether a fixed-size text field holds its terminator and a value that
// reads back.
bool FieldOk(const char *szField, size_t cbField);

// Adds or replaces one section (the writers' steps from the lock on): the
// existing section's keys are loaded, pfnSet sets the writer's keys, and the
// section is replaced in place or appended (the file created when missing:
// 0600 for a secret file, else 0644; an existing secret file readable by
// others is narrowed to 0600 first). A file the loader reads is written only
// when every other section of it loads (0x8100 otherwise): a write must not
// report success while the file it went into reads as no records at all.
// 0, or -1 after logging.
typedef bool (*SetKeysFn)(OLIBSZHASH **ppshHash, const void *pArg);
int AddSection(const ConfFile &file, const char *szSection, SetKeysFn pfnSet, const void *pArg);

// Removes one section under the file's lock; a missing file or section is
// success. 0, or -1 after logging.
int RemoveSection(const ConfFile &file, const char *szSection);

// Narrows an existing secret file to 0600 (owner kept; never through a
// link). 0 (also when it is missing), or -1.
int NarrowSecretFile(const char *szPath);

// Decimal numbers as the loaders read them: text without leading digits is
// 0; values beyond the type are clamped (no undefined behaviour).
using orva::storage::ParseInt;
int64_t ParseInt64(const char *szValue);
uint64_t ParseUint64(const char *szValue);
// Whether the value is "yes", ignoring case.
bool IsYes(const char *szValue);

// Copies at most cchMax characters of szSrc into szDst (cchMax + 1 bytes
// or more), always terminated.
void CopyText(char *szDst, const char *szSrc, size_t cchMax);

// List links.
void ListInit(ISCSI_LIST *pHead);
void ListAppend(ISCSI_LIST *pHead, ISCSI_LIST *pLink);
void ListUnlink(ISCSI_LIST *pLink);

// The filter tests of one section's keys.
bool TargetPasses(const ISCSI_FILTER *pFilter, const OLIBSZHASH *pshHash);
bool LunPasses(const ISCSI_FILTER *pFilter, const OLIBSZHASH *pshHash);
bool MappingPasses(const ISCSI_FILTER *pFilter, const OLIBSZHASH *pshHash);

// The common walk of a load: the file's lock, its sections in file order,
// each passing pfnPasses built by pfnBuild and appended to pHead. The
// number of records in the list, or -1 with the list emptied.
typedef bool (*PassesFn)(const ISCSI_FILTER *pFilter, const OLIBSZHASH *pshHash);
typedef int (*BuildFn)(const OLIBSZHASH *pshHash, ISCSI_LIST **ppLink);
struct LoadKind {
    const ConfFile *pFile;
    const char *szPlural;     // "targets", "luns", "mappings" (the listing-failure message)
    const char *szAllocWhat;  // "pshHash " or "" (the hash-failure message)
    PassesFn pfnPasses;
    BuildFn pfnBuild;
    size_t offLink;           // offset of `list` in the kind's node
};
int Load(const LoadKind &kind, const ISCSI_FILTER *pFilter, ISCSI_LIST *pHead, int32_t *pnCount);

// Frees every node of a list (linked through `list` at offset offLink).
void ListFree(ISCSI_LIST *pHead, size_t offLink);

}  // namespace orva::iscsi

#endif

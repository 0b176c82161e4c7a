/*
 * Reads a job file into an array of records, one per section. Pairs collect in a hash until the
 * next header or the end of the file, when the kind's allocator turns name and hash into a record.
 * BackupIConfGetAllFile counts the headers first and passes the count as the array size;
 * BackupIConfRead treats more jobs than that as a failure and then releases whatever it built.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bkpconf_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/share.h"
#include "orva/string.h"

namespace {

// The kind's allocator and its name for the log.
struct Kind {
    // Returns void * so that one reader can build records of three types; the wrappers below adapt
    // the typed allocators to this signature.
    void *(*pfnAlloc)(const char *, const OLIBSZHASH *);
    const char *szAllocName;
};

void *NetAlloc(const char *szName, const OLIBSZHASH *pshHash)
{
    return ORVANetBkpConfAlloc(szName, pshHash);
}
void *LocalAlloc(const char *szName, const OLIBSZHASH *pshHash)
{
    return ORVALocalBkpConfAlloc(szName, pshHash);
}
void *S3Alloc(const char *szName, const OLIBSZHASH *pshHash)
{
    return ORVANetBkpS3ConfAlloc(szName, pshHash);
}

bool KindOf(int kind, Kind *pKind)
{
    switch (kind) {
    case ORVA_BKP_TYPE_NET:
        *pKind = {NetAlloc, "ORVANetBkpConfAlloc"};
        return true;
    case ORVA_BKP_TYPE_LOCAL:
        *pKind = {LocalAlloc, "ORVALocalBkpConfAlloc"};
        return true;
    case ORVA_BKP_TYPE_S3:
        *pKind = {S3Alloc, "ORVANetBkpS3ConfAlloc"};
        return true;
    default:
        return false;
    }
}

// The name between the header's first '[' and its last ']', when it is
// not empty and fits the name buffer whole (a cut name would be written
// back as another job).
bool ParseName(const char *szLine, char *szName)
{
    if (ORVAShareParseSectionName(szLine, szName, ORVA_BKP_NAME_SIZE) != 0) {
        return false;
    }
    const char *pOpen = strchr(szLine, '[');
    const char *pClose = strrchr(szLine, ']');
    // For "[job]" the brackets stand at 0 and 4, giving 4 - 0 - 1 = 3, the length of "job". A
    // parsed name of another length was not taken whole and is refused.
    size_t cbWhole = pOpen != nullptr && pClose != nullptr && pClose > pOpen ? static_cast<size_t>(pClose - pOpen - 1)
                                                                             : 0;
    if (szName[0] == '\0' || strlen(szName) != cbWhole) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return false;
    }
    return true;
}

}  // namespace

// cBkpset must be at least the number of jobs in the file. With 0 the read ends in -1 even for a
// file without headers, which is why BackupIConfGetAllFile returns before calling it.
int BackupIConfRead(const char *szFile, int kind, int cBkpset, void ***pppRecords)
{
    *pppRecords = nullptr;
    Kind k;
    if (!KindOf(kind, &k) || cBkpset < 0) {
        return -1;
    }
    void **ppRecords = cBkpset > 0 ? static_cast<void **>(calloc(static_cast<size_t>(cBkpset), sizeof(void *)))
                                   : nullptr;
    OLIBSZLIST *pslPair = OLIBCSzListAlloc(512);
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(1024);
    char *szLine = nullptr;
    size_t cbLine = 0;
    FILE *fp = nullptr;
    int idx = 0;
    bool fOk = false;
    char szCurSetName[ORVA_BKP_NAME_SIZE] = "";

    // Stores the job collected so far as the next record.
    auto store = [&]() -> bool {
        // The hash is only read here; it is reset once the next header has given a valid name.
        void *pRecord = k.pfnAlloc(szCurSetName, pshHash);
        if (pRecord == nullptr) {
            BKP_LOG(BKP_LOG_GENERAL, "%s() failed!! szCurSetName=[%s], idx=[%d], errno=[0x%04X]", k.szAllocName,
                    szCurSetName, idx, OLIBCErrGet());
            return false;
        }
        ppRecords[idx++] = pRecord;
        return true;
    };

    if ((cBkpset > 0 && ppRecords == nullptr) || pslPair == nullptr || pshHash == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "out of memory!!");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    } else if ((fp = fopen(szFile, "re")) == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    } else {
        fOk = true;
        ssize_t cb;
        while (fOk && (cb = getline(&szLine, &cbLine, fp)) >= 0) {
            if (OLIBCFileIsSectionLine(szLine, static_cast<size_t>(cb))) {
                // The line end is no part of the header (nor of its log line).
                while (cb > 0 && (szLine[cb - 1] == '\n' || szLine[cb - 1] == '\r')) {
                    szLine[--cb] = '\0';
                }
                // idx counts stored jobs, not headers, so it runs one behind while a job is being
                // collected. With cBkpset 2 and three valid headers, the third still passes here
                // and stores job two; the check after the loop then finds idx 2 and fails the
                // read.
                if (idx >= cBkpset) {
                    BKP_LOG(BKP_LOG_GENERAL, "iCount [%d] >= cBkpset [%d].", idx, cBkpset);
                    fOk = false;
                    break;
                }
                // A header ends the job before it, which must be stored before ParseName
                // overwrites its name.
                if (szCurSetName[0] != '\0' && !store()) {
                    fOk = false;
                    break;
                }
                if (!ParseName(szLine, szCurSetName)) {
                    // The empty name makes the loop skip the pairs of this section and keeps it
                    // from being stored. The old pairs may stay in the hash, since the next valid
                    // header resets it.
                    szCurSetName[0] = '\0';
                    BKP_LOG(BKP_LOG_GENERAL, "Failed to parse section name[%s], errno=[0x%04X]", szLine,
                            OLIBCErrGet());
                } else {
                    OLIBCSzHashReset(pshHash);
                }
                continue;
            }
            // Lines before the first valid header, or under a bad one, belong to no job.
            if (szCurSetName[0] == '\0') {
                continue;
            }
            if (OLIBCStrTrimSpace(szLine, nullptr) < 0) {
                BKP_LOG(BKP_LOG_GENERAL, "OLIBCStrTrimSpace() failed! szInput[%s], errno=[0x%04X]", szLine,
                        OLIBCErrGet());
                fOk = false;
                break;
            }
            if (szLine[0] == '\0') {
                continue;
            }
            OLIBCSzListReset(pslPair);
            // A line that doesn't split into exactly two items is logged and skipped, and the job
            // goes on without it.
            if (OLIBCStrSepPair(szLine, &pslPair) != 0 || pslPair->nItem != 2) {
                BKP_LOG(BKP_LOG_GENERAL, "OLIBCStrSepPair [%s] failed!! errno=[0x%04X]", szLine, OLIBCErrGet());
                continue;
            }
            if (OLIBCSzHashSetValue(&pshHash, pslPair->item[0], pslPair->item[1]) < 0) {
                BKP_LOG(BKP_LOG_GENERAL, "OLIBCSzHashSetValue() failed. errno=[0x%04X]", OLIBCErrGet());
                // Unlike a malformed line, a pair that can't be stored fails the whole read, so no
                // job comes back with a setting silently lost.
                fOk = false;
                break;
            }
        }
        if (fOk) {
            // The last job has no header after it, so it is stored here, after the same bounds
            // check as in the loop.
            if (idx >= cBkpset) {
                BKP_LOG(BKP_LOG_GENERAL, "iCount [%d] >= cBkpset [%d].", idx, cBkpset);
                fOk = false;
            } else if (szCurSetName[0] != '\0' && !store()) {
                fOk = false;
            }
        }
    }

    // The line buffer, list and hash held the jobs' secrets.
    if (szLine != nullptr) {
        explicit_bzero(szLine, cbLine);
        free(szLine);
    }
    if (pslPair != nullptr) {
        // The wipe covers cbTotal bytes and has to come before the free, while the list's own size
        // field is still readable.
        explicit_bzero(pslPair, static_cast<size_t>(pslPair->cbTotal));
        OLIBCSzListFree(pslPair);
    }
    BkpIHashWipeFree(pshHash);
    if (fp != nullptr) {
        fclose(fp);
    }
    if (!fOk) {
        ORVABackupConfFreeAll(ppRecords, idx, kind);
        // ORVABackupConfFreeAll returns at once for a count of 0, so an array without records must
        // be freed here.
        if (idx == 0) {
            free(ppRecords);
        }
        return -1;
    }
    if (idx == 0) {
        // No record: a null array, which the free of 0 records can match.
        free(ppRecords);
        ppRecords = nullptr;
    }
    *pppRecords = ppRecords;
    return idx;
}

int BackupIConfGetAllFile(const char *szFile, int kind, void ***pppRecords)
{
    *pppRecords = nullptr;
    int cBkpset = ORVABackupConfSectionCount(szFile);
    if (cBkpset < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "ORVABackupConfSectionCount() failed!! errno=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    // No headers is a success with 0 records and a null array.
    if (cBkpset == 0) {
        return 0;
    }
    return BackupIConfRead(szFile, kind, cBkpset, pppRecords);
}

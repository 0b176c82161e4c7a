/*
 * Writes export-table text to a stream: a path starts a line, and each client follows on that line
 * with its options in brackets. NFSPathWrite must therefore run before the NFSEntryWrite calls of
 * its path. Each option carries its own trailing comma, which works because the anonymous ids are
 * written last in every entry and close the bracket.
 */
#include <stdio.h>
#include <syslog.h>

#include "nfs_internal.h"
#include "orva/errcheck.h"

namespace {

// Bytes that would end or split the path word, start a comment or a quoted
// path; other bytes (UTF-8 included) go as they are.
bool NeedsEscape(unsigned char c)
{
    // The byte must be unsigned: as a negative char, a UTF-8 byte would be below 0x20 and get
    // escaped.
    return c < 0x20 || c == 0x7F || c == ' ' || c == '"' || c == '\\' || c == '#';
}

// cRanges counts pairs, so the array holds twice as many ints: {0, 0, 5, 9} with a count of 2
// gives "0,5-9," after the key.
void RangesWrite(FILE *fp, const char *szKey, const int *pRanges, int cRanges)
{
    if (pRanges == nullptr || cRanges <= 0) {
        return;
    }
    fputs(szKey, fp);
    for (int i = 0; i < cRanges; ++i) {
        int first = pRanges[2 * i];
        int last = pRanges[2 * i + 1];
        if (first == last) {
            fprintf(fp, "%d,", first);
        } else {
            fprintf(fp, "%d-%d,", first, last);
        }
    }
}

}  // namespace

void NFSPathWrite(FILE *fp, const char *szPath)
{
    fputc('\n', fp);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(szPath); *p != '\0'; ++p) {
        if (NeedsEscape(*p)) {
            // Always three octal digits, so a digit that follows in the name is not taken into the
            // escape: a blank becomes "\040", "#" becomes "\043".
            fprintf(fp, "\\%03o", *p);
        } else {
            fputc(*p, fp);
        }
    }
}

void NFSEntryWrite(FILE *fp, const ORVANFSEXPORTENT *pEnt)
{
    int flags = pEnt->flags;
    fprintf(fp, "\t%s(", pEnt->szClient != nullptr ? pEnt->szClient : "");
    fprintf(fp, "%s,", (flags & ORVA_NFSEXP_READONLY) ? "ro" : "rw");
    fputs((flags & ORVA_NFSEXP_ASYNC) ? "async,no_wdelay," : "sync,no_wdelay,", fp);
    if (flags & ORVA_NFSEXP_NOHIDE) {
        fputs("nohide,", fp);
    }
    if (flags & ORVA_NFSEXP_CROSSMOUNT) {
        fputs("crossmnt,", fp);
    }
    if (flags & ORVA_NFSEXP_INSECURE) {
        fputs("insecure,", fp);
    }
    fputs((flags & ORVA_NFSEXP_ROOTSQUASH) ? "root_squash," : "no_root_squash,", fp);
    if (flags & ORVA_NFSEXP_ALLSQUASH) {
        fputs("all_squash,", fp);
    }
    // The flag is the negative one: subtree_check is written when it is clear, and nothing when it
    // is set.
    if (!(flags & ORVA_NFSEXP_NOSUBTREE)) {
        fputs("subtree_check,", fp);
    }
    if (flags & ORVA_NFSEXP_INSECURELOCK) {
        fputs("insecure_locks,", fp);
    }
    if (flags & ORVA_NFSEXP_NOACL) {
        fputs("noacl,", fp);
    }
    if (flags & ORVA_NFSEXP_FSID) {
        fprintf(fp, "fsid=%d,", pEnt->fsid);
    }
    if (pEnt->szUuid != nullptr) {
        fprintf(fp, "fsid=%s,", pEnt->szUuid);
    }
    // Null leaves the option out, an empty string gives the bare "mountpoint", and "/mnt" gives
    // "mountpoint=/mnt".
    if (pEnt->szMountPoint != nullptr) {
        fprintf(fp, "mountpoint%s%s,", pEnt->szMountPoint[0] != '\0' ? "=" : "", pEnt->szMountPoint);
    }
    if (pEnt->fslocMethod == ORVA_NFS_FSLOC_REFER || pEnt->fslocMethod == ORVA_NFS_FSLOC_REPLICA) {
        fprintf(fp, "%s=%s,", pEnt->fslocMethod == ORVA_NFS_FSLOC_REFER ? "refer" : "replicas",
                pEnt->szFslocData != nullptr ? pEnt->szFslocData : "");
    } else if (pEnt->fslocMethod != ORVA_NFS_FSLOC_NONE) {
        // An unknown method costs only this option; the rest of the entry is still written. The
        // precision bounds the read of the path.
        ORVA_LOG("unknown fsloc method for %s:%.*s", pEnt->szClient != nullptr ? pEnt->szClient : "",
                 ORVA_NFS_ENTRY_PATH_SIZE, pEnt->szPath);
    }
    RangesWrite(fp, "squash_uids=", pEnt->pSquashUids, pEnt->cSquashUids);
    // Each array walked by its own count.
    RangesWrite(fp, "squash_gids=", pEnt->pSquashGids, pEnt->cSquashGids);
    fprintf(fp, "anonuid=%d,anongid=%d)", pEnt->anonUid, pEnt->anonGid);
}

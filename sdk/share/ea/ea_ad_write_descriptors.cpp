/*
 * Filters a descriptor table down to its Finder information and resource fork entries and writes
 * them with new offsets for the target form. The kept entries follow the source's order. The write
 * goes to the current file position, so the caller must seek first, and the fork length is handed
 * back for the copy of the data.
 */
#include <errno.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "orva/ea.h"

extern "C" int EAADWriteDescriptors(int fd, const unsigned char *pbDesc, int count, int form,
                                    uint32_t *pcbResource)
{
    // In the two-entry form the fork starts at 50 + EA_AD_FINDER_SIZE, the 82 that the version 2
    // converter copies it to.
    uint32_t offFinder = form == ORVA_EA_AD_FORM_FIVE ? 557 : 50;
    uint32_t offResource = offFinder + EA_AD_FINDER_SIZE;
    unsigned char out[2 * EA_AD_DESC_SIZE];
    size_t cbOut = 0;
    bool fFinder = false;
    bool fResource = false;
    if (pcbResource != nullptr) {
        *pcbResource = 0;
    }
    // Each entry once: a repeated id would put a third descriptor where the
    // Finder information of the two-entry form begins.
    for (int i = 0; i < count && pbDesc != nullptr; ++i) {
        const unsigned char *pb = pbDesc + (size_t)i * EA_AD_DESC_SIZE;
        uint32_t id = EAGetBE32(pb);
        if (id == EA_AD_ID_FINDER && !fFinder) {
            fFinder = true;
            EAPutBE32(out + cbOut, EA_AD_ID_FINDER);
            EAPutBE32(out + cbOut + 4, offFinder);
            EAPutBE32(out + cbOut + 8, EA_AD_FINDER_SIZE);
            cbOut += EA_AD_DESC_SIZE;
        } else if (id == EA_AD_ID_RESOURCE && !fResource) {
            fResource = true;
            // Only the length is taken from the source entry; its offset is replaced, because the
            // data moves.
            uint32_t cb = EAGetBE32(pb + 8);
            EAPutBE32(out + cbOut, EA_AD_ID_RESOURCE);
            EAPutBE32(out + cbOut + 4, offResource);
            EAPutBE32(out + cbOut + 8, cb);
            cbOut += EA_AD_DESC_SIZE;
            if (pcbResource != nullptr) {
                *pcbResource = cb;
            }
        }
    }
    // With neither entry found nothing is written, and the resource length stays 0.
    if (cbOut == 0) {
        return 0;
    }
    ssize_t w = write(fd, out, cbOut);
    if (w != (ssize_t)cbOut) {
        return EAIResultOfErrno(w < 0 ? errno : 0, 1);
    }
    return 0;
}

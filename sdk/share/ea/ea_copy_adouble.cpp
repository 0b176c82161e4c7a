/*
 * Picks how an AppleDouble file is carried: as a plain copy, or through the version 1 or version 2
 * converter. EAICopyAdouble checks the destination name and mode, then EACopyAdoubleRead reads the
 * header and chooses the converter by its version field. A result of 0 also covers a source with
 * nothing to carry, while a negative one from this step makes EAICopyAdouble remove the
 * destination. The path forms at the end open the folders and call the same inner functions.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

// FAT cannot hold these in a name.
static const char kFatForbidden[] = "\\/:*?\"><|\r\n";

namespace {

// Opens the source only to examine it; the converters open it again by name. A missing, empty or
// non-regular source gives 0.
int EACopyAdoubleRead(const EAName &src, const EAName &dst, int mode)
{
    const char *szSrc = src.szPath;
    int fd = openat(src.fd, src.szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return 0;
        }
        if (errno == ELOOP) {
            ORVA_LOG("%s is not a regular file, skipped.", szSrc);
            return 0;
        }
        ORVA_LOG("failed to open %s, reason=%s.\n", szSrc, strerror(errno));
        return -2;
    }
    orva::ScopeExit closeSrc([&] { close(fd); });
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ORVA_LOG("failed to open %s, reason=%s.\n", szSrc, strerror(errno));
        return -2;
    }
    if (!S_ISREG(st.st_mode)) {
        ORVA_LOG("%s is not a regular file, skipped.", szSrc);
        return 0;
    }
    if (st.st_size == 0) {
        return 0;
    }
    unsigned char header[EA_AD_HEADER_SIZE];
    ssize_t cb = read(fd, header, sizeof(header));
    if (cb != (ssize_t)sizeof(header)) {
        // A short read sets no errno, so 0 stands for a file smaller than the header.
        int err = cb < 0 ? errno : 0;
        ORVA_LOG("failed to read %s, reason=%s.\n", szSrc, strerror(err));
        return EAIResultOfErrno(err, 0);
    }
    // The version is the big-endian number after the four bytes of the magic number.
    switch (EAGetBE32(header + 4)) {
    case EA_AD_VERSION_1:
        return EAICopyAdoubleV1(src, dst, mode);
    case EA_AD_VERSION_2:
        return EAICopyAdoubleV2(src, dst, mode);
    default:
        return -1;
    }
}

}  // namespace

int EAICopyAdouble(const EAName &src, const EAName &dst, int mode)
{
    // Only these two modes check the name, and a refused name returns before anything is opened or
    // removed.
    if (mode == ORVA_EA_AD_TO_SIDE_FILE || mode == ORVA_EA_AD_PLAIN_CHECKED) {
        const char *szName = dst.szName;
        // Tested before the forbidden characters: "Icon\r" holds a '\r' and would otherwise give
        // -33 instead of -32. The first two bytes are skipped as the side file's prefix.
        if (strlen(szName) >= 2 && strcasecmp(szName + 2, "Icon\r") == 0) {
            return -32;
        }
        if (strpbrk(szName, kFatForbidden) != nullptr) {
            return -33;
        }
    }
    // Plain modes never look at the header, so the content need not be AppleDouble.
    if (mode == ORVA_EA_AD_PLAIN || mode == ORVA_EA_AD_PLAIN_CHECKED) {
        return EAICopyFile(src, dst) == 0 ? 0 : -1;
    }
    if (mode != ORVA_EA_AD_TO_SIDE_FILE && mode != ORVA_EA_AD_TO_STREAM) {
        return -1;
    }
    int rc = EACopyAdoubleRead(src, dst, mode);
    if (rc < 0) {
        // What was at the destination belonged to the file before it was
        // copied over.
        (void)unlinkat(dst.fd, dst.szName, 0);
    }
    return rc;
}

// The path forms: each folder opened once by its name, the rest relative.
#define EA_AD_BY_PATH(fn, inner)                                                 \
    extern "C" int fn(const char *szSrc, const char *szDst, int mode)           \
    {                                                                            \
        if (szSrc == nullptr || szDst == nullptr) {                              \
            return -1;                                                           \
        }                                                                        \
        EAName src, dst;                                                         \
        if (src.Open(szSrc) < 0) {                                               \
            return errno == ENOENT ? 0 : -2;                                     \
        }                                                                        \
        if (dst.Open(szDst) < 0) {                                               \
            return -2;                                                           \
        }                                                                        \
        return inner(src, dst, mode);                                            \
    }

// These functions return -1 for a null path. A missing source folder counts as a missing source
// and gives 0, while a destination folder that cannot be opened gives -2.
EA_AD_BY_PATH(EACopyAdouble, EAICopyAdouble)
EA_AD_BY_PATH(EACopyAdoubleV1, EAICopyAdoubleV1)
EA_AD_BY_PATH(EACopyAdoubleV2, EAICopyAdoubleV2)

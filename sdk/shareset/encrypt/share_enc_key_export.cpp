// Sending the exported key file to standard output as a download.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"
#include "share_enc_internal.h"

int ShareEncKeyExport(ORVASHAREENCARG *pArg)
{
    if (pArg->szName[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szPath[sizeof(ORVA_SHARE_ENC_EXPORT_PFX) + sizeof(pArg->szName)];
    snprintf(szPath, sizeof(szPath), "%s%s", ORVA_SHARE_ENC_EXPORT_PFX, pArg->szName);
    // Only the file the wrap renamed there: never a link, a device, a hard
    // link to another file of root's or a file someone else put there.
    const int fd = OLIBCFileOwnOpen(szPath, O_RDONLY, 0);
    if (fd < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        syslog(LOG_DEBUG, "%s:%d %s open failed.", ORVA_SRC, __LINE__, szPath);
        unlink(szPath);
        return -1;
    }
    int ret = 0;
    if (fprintf(stdout, "Content-Type:application/octet-stream\n") < 0 ||
        fprintf(stdout, "Content-Disposition:inline; filename=\"%s.key\"\n\n", pArg->szName) < 0) {
        ret = -1;
    }
    char rgb[64];
    ssize_t cb;
    while (ret == 0 && (cb = read(fd, rgb, sizeof(rgb))) > 0) {
        if (fwrite(rgb, 1, (size_t)cb, stdout) != (size_t)cb) {
            ret = -1;
        }
    }
    if (fflush(stdout) != 0) {
        ret = -1;
    }
    if (ret != 0) {
        ORVA_LOG("after write");
        ORVA_ERR_SET(ORVA_ERR_WRITE);
    }
    explicit_bzero(rgb, sizeof(rgb));
    close(fd);
    unlink(szPath);
    return ret;
}

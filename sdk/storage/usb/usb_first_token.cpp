/*
 * Opens device tables behind an ownership and size check, and holds the small parsers for their
 * text.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"
#include "orva/usb.h"
#include "usb_internal.h"

namespace orva::usb {

FILE *TableOpen(const char *szFile)
{
    const int fd = OLIBCFileOwnOpen(szFile, O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st;
    // Measured on the open descriptor, not the path, so the size belongs to the very file that
    // will be read.
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    if (st.st_size > static_cast<off_t>(OLIB_FILE_OWN_MAX_TABLE)) {
        ORVA_LOG("refused %s, larger than %u bytes", szFile, OLIB_FILE_OWN_MAX_TABLE);
        close(fd);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "re");
    if (fp == nullptr) {
        // fdopen takes over the descriptor only when it succeeds; after that, fclose on the stream
        // closes it.
        close(fd);
    }
    return fp;
}

// The result points into the caller's line and is empty when the line starts with a separator.
std::string_view FirstToken(std::string_view line)
{
    size_t end = line.find_first_of(" =\t\n");
    return end == std::string_view::npos ? line : line.substr(0, end);
}

// Only the start of the name counts: "sda1" is a disk, "lp0" a printer.
uint32_t ClassOfName(std::string_view name)
{
    if (name.starts_with("lp")) {
        return ORVA_USB_CLASS_PRINTER;
    }
    if (name.starts_with("ip")) {
        return ORVA_USB_CLASS_IP;
    }
    if (name.starts_with("sd") || name.starts_with("usb")) {
        return ORVA_USB_CLASS_DISK;
    }
    return ORVA_USB_CLASS_OTHER;
}

}  // namespace orva::usb

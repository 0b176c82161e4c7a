// Private helpers of the USB and SATA modules.
#ifndef ORVA_USB_INTERNAL_H
#define ORVA_USB_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string_view>

namespace orva::usb {

constexpr char kUsbTab[] = "/tmp/usbtab";
constexpr char kSataTab[] = "/tmp/satatab";
constexpr char kCardReader[] = "/tmp/cardreader";
constexpr char kUsbDevices[] = "/proc/bus/usb/devices";
constexpr char kUsbMap[] = "/usr/orva/etc.defaults/usb.map";

// A device table at its fixed "/tmp" name, for reading: only root's own
// regular file with one name and of at most 1 MiB (orva/ownfile.h), never
// through a link nor waiting on a FIFO. Null when missing or refused (the
// refusal logged), as for no table.
FILE *TableOpen(const char *szFile);

// The first token of a device-table line: up to a blank, "=", tab or newline.
std::string_view FirstToken(std::string_view line);

// The class of a device name of "/tmp/usbtab" (ORVA_USB_CLASS_*).
uint32_t ClassOfName(std::string_view name);

}  // namespace orva::usb

#endif

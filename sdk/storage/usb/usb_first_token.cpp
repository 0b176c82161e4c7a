#include "orva/usb.h"
#include "usb_internal.h"

namespace orva::usb {

std::string_view FirstToken(std::string_view line)
{
    size_t end = line.find_first_of(" =\t\n");
    return end == std::string_view::npos ? line : line.substr(0, end);
}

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

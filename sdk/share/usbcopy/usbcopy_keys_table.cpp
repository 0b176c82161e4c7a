#include "usbcopy_internal.h"

namespace {

constexpr USBCOPYKEYS g_rgKeys[] = {
    {"usbcopyfolder", "usbcopydev", "usbcopypath"},
    {"sdcopyfolder", "sdcopydev", "sdcopypath"},
};

}  // namespace

const USBCOPYKEYS *USBCopyKeysGet(int kind)
{
    // Only the two kinds index the table.
    if (kind != ORVA_USBCOPY_USB && kind != ORVA_USBCOPY_SD) {
        return nullptr;
    }
    return &g_rgKeys[kind - 1];
}

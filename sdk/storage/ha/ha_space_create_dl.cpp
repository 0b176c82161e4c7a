#include "orva/errcheck.h"
#include "ha_internal.h"

extern "C" int ORVAHASpaceCreateDl(const char *szSpacePath, const char *szDevice)
{
    PFN_ORVAHASpaceCreate pfn = nullptr;
    int result = ORVAHADlGetFP("ORVAHASpaceCreate", reinterpret_cast<void **>(&pfn));
    if (result == -1) {
        ORVA_LOG("Failed to ORVAHADlGetFP.\n");
    } else if (pfn == nullptr) {
        // High availability does not run, or the library lacks the symbol.
        ORVA_LOG("null function pointer.\n");
        result = -1;
    } else {
        result = pfn(szSpacePath, szDevice);
    }
    if (orva::ha::g_fClose) {
        ORVAHADlClose();
    }
    return result;
}

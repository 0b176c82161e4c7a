#include "orva/errcheck.h"
#include "ha_internal.h"

extern "C" int ORVAHASpaceDeleteDl(const char *szSpacePath)
{
    PFN_ORVAHASpaceDelete pfn = nullptr;
    int result = ORVAHADlGetFP("ORVAHASpaceDelete", reinterpret_cast<void **>(&pfn));
    if (result == -1) {
        ORVA_LOG("Failed to ORVAHADlGetFP.\n");
    } else if (pfn == nullptr) {
        // High availability does not run, or the library lacks the symbol.
        ORVA_LOG("null function pointer.\n");
        result = -1;
    } else {
        result = pfn(szSpacePath);
    }
    if (orva::ha::g_fClose) {
        ORVAHADlClose();
    }
    return result;
}

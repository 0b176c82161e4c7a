#ifndef ORVA_R2R_INTERNAL_H
#define ORVA_R2R_INTERNAL_H

#include "orva/conf.h"
#include "orva/share.h"

// The sync tools are told about shares only on models with the feature.
inline bool R2RSupported()
{
    return OLIBCINFOIsYes("support_r2r") == 1;
}

// "1" for an encrypted share (mounted or locked), else "0".
inline const char *R2REncFlag(const ORVASHARE *pShare)
{
    return (pShare->status & ORVA_SHARE_ENC_MOUNTED) != 0 ? "1" : "0";
}

// A missing text is passed as empty: the tool runner ends its argument list
// at the first NULL, which would shift the flags into other places.
inline const char *R2RText(const char *sz)
{
    return sz != nullptr ? sz : "";
}

#endif

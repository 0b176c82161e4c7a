/*
 * Tests a path as ORVAVolumePathIsOnVolume does, but lets several trailing folders be missing.
 */
#include "orva/volume.h"
#include "volume_internal.h"

extern "C" int ORVAVolumePathWillBeOnVolume(const char *szPath)
{
    return orva::volume::PathOnVolume(szPath, true) ? 1 : 0;
}

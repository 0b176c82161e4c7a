// Private helpers of the volume list.
#ifndef ORVA_STORAGE_VOLUME_INTERNAL_H
#define ORVA_STORAGE_VOLUME_INTERNAL_H

#include <stddef.h>

namespace orva::volume {

// Copies szPath (absolute) into szOut, ended at the nComp-th "/" after the
// leading one ("/volumeUSB1/usbshare/dir" with 2 gives
// "/volumeUSB1/usbshare"); a path of exactly nComp components is kept whole.
// false with 0x0D00 for nComp below 1, a relative path, a buffer that cannot
// hold the whole path or fewer than nComp components.
bool PathCut(const char *szPath, size_t nComp, char *szOut, size_t cbOut);

// The rule of ORVAVolumePathIsOnVolume; with fMissingFolders any number of
// trailing components may be missing, not only the last.
bool PathOnVolume(const char *szPath, bool fMissingFolders);

}  // namespace orva::volume

#endif

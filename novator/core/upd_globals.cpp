// The run's process-wide state: main sets it up, the stages read it.
#include "novator/updt.h"

char gszVolume[32] = "/volume1";
char gszUpdDir[256];
int gfGroup;
int gfNetInstall;
int gfJunior;
char gszDevMtdPartition[16];
PATCHINFO gPatchInfo[UPDT_MAX_PATCHINFO + 1];
int gnPatchInfo;
UPDTPARTDEV gPartDev[UPDT_MAX_PATCHINFO + 1];
uint32_t gEraseBlockSize;

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceTmpFolderCreate(void)
{
    // Made with its mode whatever the umask, so the umask is left alone.
    if (orva::space::DirMake(ORVA_SPACE_TMP_DIR, 0755) != 0) {
        ORVA_LOG("Failed to mkdir : /tmp/space , errno=%m");
        return -1;
    }
    return 0;
}

/*
 * The table that renaming and removal walk, group file first.
 */
#include "group_dump_internal.h"

const GroupITempFile g_rgGroupTempFiles[2] = {
    {GROUP_TMP_PATH, ORVA_GROUP_PATH},
    {GROUP_DESC_TMP_PATH, ORVA_GROUP_DESC_PATH},
};

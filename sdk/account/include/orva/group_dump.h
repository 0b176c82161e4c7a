/* Writing the group files from the group database. */
#ifndef ORVA_GROUP_DUMP_H
#define ORVA_GROUP_DUMP_H

#include "orva/group.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes "/etc/group" (the gid index line "#$_@GID__INDEX@_$<n>$", then the
 * local groups in gid order) and "/etc/group_desc" (their descriptions) from
 * the open database through "/etc/group_tmp" and "/etc/group_desc.tmp",
 * which take the replaced files' owner and mode (root:root 0644 for a new
 * file) and are synced before both are renamed; then stamps the database's
 * sync times. The caller holds lock_gr exclusively. 0, or -1 (0x0D00, 0x0900,
 * 0x0200, 0x2000 a gid record without its name record, 0x4000 a name on
 * two lines (ORVAGroupDBNamesOnce; nothing written), 0x2900 disk full,
 * 0x0B00, 0x2800, 0x3900). Before the renames the live files are untouched;
 * the temporary files of a failed dump may stay (the next dump truncates
 * them). */
int ORVAGroupDBDump(ORVAGROUPDB *pDb);

/* Whether every local group of the database stands on one line of
 * "/etc/group": a name on two lines (also in two spellings of one name) has
 * one name record and two gid records, and no dump can write both lines
 * back. 1 once each, 0 a name on two lines (0x4000, logged), -1 (0x0D00, a
 * cursor failure). A change of the groups asks it before it stores. */
int ORVAGroupDBNamesOnce(ORVAGROUPDB *pDb);

#ifdef __cplusplus
}
#endif

#endif

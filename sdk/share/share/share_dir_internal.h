/* Path rules of the share folder helpers, share set and the NFS rules. */
#ifndef ORVA_SHARE_DIR_INTERNAL_H
#define ORVA_SHARE_DIR_INTERNAL_H

/* 1 when szPath is a volume mount point ("/volume", "/volumeX", "/volumeUSB"
 * or "/volumeSATA" and a number) followed by one or more components, none
 * empty, "." or "..", no symbolic link on the way (the path, or its parent
 * while it is missing, resolves to itself) and no backslash at the end;
 * else 0. Nothing is recorded. */
int ShareDirPathIsOnVolume(const char *szPath);

/* Removes the tree at szPath with "/bin/rm" without leaving its file
 * system. The exit status of rm, or -1 when it could not be run. */
int ShareDirRemoveTree(const char *szPath);

#endif

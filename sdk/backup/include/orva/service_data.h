/* Service data folders: where a service's data folder lies, creating it,
 * moving it to another volume, removing it, and choosing a volume for it.
 *
 * Placement: all of them are the backup library's (orva_backup). Those
 * that create, move and remove data call share set, delete and move
 * (orva_shareset); the volume decision and the data search walk the list of
 * all volumes (ORVAMountVolAllEnum, orva/extvol.h).
 *
 * Live data: ORVAServiceSet and ORVAServiceShareSet move a service's data
 * while it lies open to the service ("@database/mysql" and the like). The
 * caller stops the service before the call and starts it again after. */
#ifndef ORVA_SERVICE_DATA_H
#define ORVA_SERVICE_DATA_H

#include <stdint.h>

#include "orva/service.h"
#include "orva/volume.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Owner, group and mode of the plain and database folders made here. */
#define ORVA_SERVICE_DATA_UID  1024
#define ORVA_SERVICE_DATA_GID  100
#define ORVA_SERVICE_DATA_MODE 0755

/* The comment of a service's new shared folder. */
#define ORVA_SERVICE_SHARE_COMMENT "System default shared folder"

/* Error codes of these functions besides 0x0D00 and the callees' ones. */
#define ORVA_ERR_SERVICE_NO_SPACE  0x2500  /* the data does not fit the new volume */
#define ORVA_ERR_SERVICE_NO_VOLUME 0x8300  /* no volume fits the service */
#define ORVA_ERR_SERVICE_RMDIR     0x3900
#define ORVA_ERR_SERVICE_NO_DIR    0xA100  /* missing, or not a directory */

/* Makes sure the data folder of the service named szShareName (exactly:
 * "web", "photo", "NetBackup", "download", "video", "music", "mysql",
 * "printer", "surveillance", "homes", "pgsql") exists and is linked: on the
 * volume of its link when linked, else on the volume that
 * ORVAServiceNewVolumeDecide chooses. 0, or -1 (0x0D00 NULL or an unknown
 * name, 0x8300 no volume fits, the callees' codes). */
int ORVAServiceShareSet(const char *szShareName);

/* Puts service id on the volume szVolPath: makes its data folder there when
 * missing (a shared folder through share set, when none of the service's
 * name exists; a plain or database folder goes through
 * ORVAServiceVolumeSet also when it exists), moves the data from the linked
 * volume when it differs, and sets the link. Steps already done stay done when a later one fails. 0, or
 * -1 (0x0D00, 0x0100 a folder path longer than 51 characters, 0x2500 the
 * data does not fit, the callees' codes). */
int ORVAServiceSet(int id, const char *szVolPath);

/* Makes the data folder szSharePath: a shared folder (share type 1; an
 * existing share of the name counts as made) and the file services reload,
 * or the folder and for a database folder its "@database" (the volume must
 * exist) through ORVAFSWorkDirOpen (orva/fs.h): made with owner 1024:100,
 * mode 0755; a link or another non-folder in the way is removed, never
 * followed; an existing folder another user owns or may write is taken
 * over with its data. 0, or -1. */
int ORVAServiceVolumeSet(const ORVASERVICEINFO *psInfo, const char *szSharePath);

/* Moves the service's plain or database data from its linked volume to
 * szNewVolume (shared folders are moved by share set: 0 at once). Refused
 * with 0x2500 when the data is larger than the new volume's free space.
 * USB and eSATA targets get a whole copy first; the source goes only once
 * the copy is complete. Without source data the folder is made there (the
 * caller's owner, 0755). "@database" and the made folder as in
 * ORVAServiceVolumeSet, except that a file at "@database" is refused.
 * 0 or -1. */
int ORVAServiceVolumeChange(const ORVASERVICEINFO *pServ, const char *szNewVolume);

/* A volume for the service's data into szVol: the one that already holds
 * it, else the first of pList (NULL: every mounted volume of the service's
 * kinds) of an allowed kind and file system, mounted, writable, and
 * passing the placement test (USB and eSATA always; an internal volume
 * when "supportraidcross" is "yes" or its space's disks are all inside the
 * unit). 1 found, 0 none (0x8300), -1 on failure. */
int ORVAServiceNewVolumeDecide(const ORVASERVICEINFO *pInfo, char *szVol, int cbVol);
int ORVAServiceNewVolumeDecideByList(ORVAVOLINFOLIST *pList, const ORVASERVICEINFO *pInfo, char *szVol, int cbVol);

/* The volume that already holds the service's data: the parent of its
 * shared folder's path (share type 1), or the first usable volume of pList
 * (NULL: all of the service's kinds) with its data folder as a directory.
 * 1 found, 0 none, -1 on failure. */
int ORVAServiceDataSearch(ORVAVOLINFOLIST *pList, const ORVASERVICEINFO *pInfo, char *szVol, int cbVol);

/* The parent folder of the path of share szName into szVol: 1, 0 when there
 * is no such share, -1 (0x0D00, 0x0100 too small, the look-up's failures). */
int ORVAServiceVolumeGetByShare(const char *szName, char *szVol, int cbVol);

/* 1 when the bytes below szOldVol/[szParent/]szFolder are more than the
 * free bytes of szNewVol, 0 when they fit, -1 for bad arguments (0x0D00). */
int CheckTargetFolderSize(const char *szFolder, const char *szParent, const char *szOldVol, const char *szNewVol);

/* 1 when the bit of file-system type fsType (1 << type, types 0 to 6) is
 * in mask, 0 when it is not or mask is 0, -1 for another type (also a
 * negative one: an unmounted volume). */
int ORVAFSTypeInMask(int fsType, uint32_t mask);

/* Removes the service's data: its shared folder with the data (share
 * type 1; 0x1400 when there is none) and the file services reload, or the
 * folder its link points to, only when that is exactly "<volume>/<data
 * folder>" of the record (anything else is refused, nothing removed). 0 or
 * -1. */
int ORVAServiceDataRemove(const ORVASERVICEINFO *pInfo);

/* 1 when the directory holds nothing but "." and ".."; else 0 (0x0D00
 * NULL or empty path, 0xA100 missing or not a directory, 0x8000 other
 * failures to open it). */
int ORVAServiceDirIsEmpty(const char *szPath);

/* The data folder relative to a volume ("photo", "@download",
 * "@database/mysql") into szBuf: 0; the size it needs (with its NUL) when
 * cbBuf is too small (0x0200, szBuf emptied); -1 (0x0D00, an unknown share
 * type). */
int ORVAServiceDataFolderGet(const ORVASERVICEINFO *pInfo, char *szBuf, int cbBuf);

#ifdef __cplusplus
}
#endif

#endif

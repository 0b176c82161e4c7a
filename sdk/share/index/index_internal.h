#ifndef ORVA_INDEX_INTERNAL_H
#define ORVA_INDEX_INTERNAL_H

#include <stddef.h>

#include "orva/index.h"
#include "orva/share.h"

/* Paths are formed in this many bytes (the NUL included). */
#define FINDEX_PATH_SIZE 4095
/* Queue paths and lines. */
#define FINDEX_QUEUE_PATH_SIZE 4096
#define FINDEX_LINE_SIZE 8192
#define FINDEX_ATTEMPTS 16

/* A switch cached for the process: unknown until its first read. */
#define INDEX_SWITCH_UNKNOWN (-1)
int IndexISwitch(int *pCache, const char *szKey);
/* 1 when szKey of a package's settings file is "yes" (any case); read at
 * every call. */
int IndexIPersonalSetting(const char *szFile, const char *szKey);

/* The absolute form of a relative path: the working directory, "/", and the
 * path without a leading "./", into szBuf. 0, or -1 when it does not fit or
 * the working directory cannot be had. */
int IndexIRelativeToAbs(const char *szPath, char *szBuf, size_t cbBuf);

/* A new absolute canonical path (free()), or NULL. When realpath fails,
 * "." and ".." and empty components are resolved in the text. */
char *FIndexAbsPath(const char *szPath);
/* Resolves ".", ".." and empty components of the absolute szPath in place. */
void FIndexNormalizeText(char *szPath);
/* 1 when the path may be queued: "/volume<N>/" and more, none of the
 * never-queued names; else 0. */
int FIndexIsIndexablePath(const char *szPath);
/* 1 when the component after the share's folder is exactly "#recycle". */
int FIndexIsInRecycleBin(const ORVASHARE *pShare, const char *szPath);
/* The share holding szPath into *ppShare: 0, or -1 (the look-up's code). */
int FIndexShareOfPath(const char *szPath, ORVASHARE **ppShare);
/* The queue path of the share. 0 or -1. */
int FIndexQueuePathGet(const ORVASHARE *pShare, char *szBuf, int cbBuf);
/* 1 when the file holds a whole line "R:" (any case) within the size it had
 * when opened, 0 when not or when it cannot be read; anything but a regular
 * file is not read (logged). */
int FIndexQueueHasFullIndex(const char *szFile);
/* Scans cb bytes of a queue for a whole line "R:" (any case): 1 when one
 * ended in them. *pState carries the scan across calls: 0 at the start of
 * a file; FIndexIScanEnd tells whether a last line without line feed is
 * one. */
int FIndexIScanFullIndex(const char *pData, size_t cb, int *pState);
int FIndexIScanEnd(int state);
/* Appends the line to the queue file under an exclusive flock (tried for
 * 5 s), with the open attempts and the cut-back of a short write; only a
 * regular file of one name is written. fFullIndex: nothing is
 * written while a "R:" is pending. 0 written or not needed, -1. */
int FIndexQueueAppend(const char *szQueue, const char *szLine, size_t cbLine, int fFullIndex);

#endif

// Private pieces of the share working list: the registration and check
// steps, the removal under a held lock, and the opening of the list, its
// lock and the wait markers.
#ifndef ORVA_WORKLIST_INTERNAL_H
#define ORVA_WORKLIST_INTERNAL_H

#include <sys/types.h>

#include "../bkpconf/bkpconf_internal.h"
#include "orva/bkpwork.h"
#include "orva/hash.h"
#include "orva/list.h"

// The entry format of the list's sections.
#define WORKLIST_ENTRY_FORMAT "%s=%s\n"
// Bytes of the string hash that holds one section.
#define WORKLIST_HASH_SIZE 1024

// Registers the calling process with szState in every share's section. The
// caller holds the list's lock. 0, or -1 (the entries made by this call are
// taken back).
int addShareWorkingState(const OLIBSZLIST *pslShares, const char *szState);
// 1 when a share of the list holds a live process in szBusy; otherwise the
// caller is registered with szState and the result is 0. -1 on failure.
// Takes and releases the list's lock.
int checkShareWorkingState(const OLIBSZLIST *pslShares, const char *szState, const char *szBusy);
// Removes the caller and every dead process from the sections of the first
// nShares shares. The caller holds the lock. 0 or -1.
int WorkListRemoveLocked(const OLIBSZLIST *pslShares, int nShares);

// Opens szPath for reading and writing, creating it 0644 (whatever the
// umask) when missing, never through a link; only a regular file is
// accepted. The descriptor, or -1 with errno.
int WorkListOpen(const char *szPath);
// flock that waits through signals. 0 or -1.
int WorkListFlock(int fd, int op);
// The process id a section key names, or 0 when it names none.
pid_t WorkListKeyPid(const char *szKey);
// The share name at index i of the list, NULL for a hole or an empty item.
const char *WorkListShare(const OLIBSZLIST *pslShares, int i);

#endif

/* The AFP file server's state as service control and the shared folders
 * read it: which transports it offers, whether it runs, and the share Mac
 * clients back up to (Time Machine). */
#ifndef ORVA_AFP_H
#define ORVA_AFP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_AFP_CONF      "/usr/orva/etc/afpd.conf"
#define ORVA_AFP_PID_FILE  "/var/run/afpd.pid"

/* Transport bits of ORVAAFPQueryNetwork. */
#define ORVA_AFP_NET_TCP 1
#define ORVA_AFP_NET_DDP 2

/* The transports of the first line of afpd.conf (its second word "-tcp",
 * its third "-ddp"), read under lock "apple" (shared, 5 seconds): 0 to 3,
 * or -1 (0x0400 the lock, 0x0900 no file, 0x0A00 fewer than three words,
 * 0x0200 memory, 0x0500 the unlock). */
int ORVAAFPQueryNetwork(void);
/* 1 when "runafp" is set and not "no" (any case) and "/var/run/afpd.pid"
 * names a live process, else 0. */
int ORVAAFPIsRunning(void);
/* 1 with "time_machine_share" in szBuf, 0 when it is missing or empty, -1
 * (0x0D00 NULL or cbBuf not above 0, 0x0100 the name does not fit, or the
 * settings read's code). */
int ORVAAFPGetTimeMachine(char *szBuf, int cbBuf);

/* Hands the Time Machine share from szOldName (any case; NULL: whatever is
 * set) to szNewName: "time_machine_share" and "time_machine_share_map" are
 * written and Avahi restarted. The settings file's lock (exclusive, 5 s) is
 * held from the read of the share to the last write. 0 also when szOldName
 * is not the share, -1 (0x0D00, 0x0400 the lock, then nothing is read or
 * written, the read's, the write's or the restart's code). */
int ORVAAFPSetTimeMachine(const char *szOldName, const char *szNewName);
/* Empties "time_machine_share" (the map key stays) and restarts Avahi when
 * szName is the share, under the lock as above; 0 otherwise. 0 or -1 as
 * above. */
int ORVAAFPDelTimeMachine(const char *szName);

#ifdef __cplusplus
}
#endif

#endif

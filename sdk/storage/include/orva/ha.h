/* High availability: whether it runs, and the high-availability library (a
 * shared object outside this system) that creates and removes a space's
 * replica device. The library is loaded into one process-wide handle on the
 * first call that needs it while high availability runs. */
#ifndef ORVA_HA_H
#define ORVA_HA_H

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_HA_LIB                "/usr/orva/orvaha/lib/liborvaha.so"
#define ORVA_HA_RUNNING_MARKER     "/tmp/.ha.running"
#define ORVA_HA_NOT_RUNNING_MARKER "/tmp/.ha.not.running"

/* The symbols of the library. */
typedef int (*PFN_HAEnvPathInit)(void);
typedef int (*PFN_ORVADrbdNameGet)(const char *szSpacePath, char *szOut, int cbOut);
typedef int (*PFN_ORVAHASpaceCreate)(const char *szSpacePath, const char *szDevice);
typedef int (*PFN_ORVAHASpaceDelete)(const char *szSpacePath);

/* 1 when high availability runs, else 0 (then the not-running marker is
 * made, and later calls answer from it). */
int ORVAHAIsRunning(void);
/* Loads the library and runs its initialiser once: 0 (also when loaded
 * already); -2 when high availability does not run; -1 (the library is
 * then unloaded, so that the next call tries again). */
int ORVAHADlInit(void);
/* The function of szSymbol into *ppfn (null when missing) after
 * ORVAHADlInit: that result; -1 with 0x0D00 for a null ppfn. */
int ORVAHADlGetFP(const char *szSymbol, void **ppfn);
/* Unloads the library. */
void ORVAHADlClose(void);
/* The library's calls: its result, or -1 when it cannot be had. */
int ORVAHADrbdCheckDl(const char *szSpacePath, char *szOut, int cbOut);
int ORVAHASpaceCreateDl(const char *szSpacePath, const char *szDevice);
int ORVAHASpaceDeleteDl(const char *szSpacePath);

#ifdef __cplusplus
}
#endif

#endif

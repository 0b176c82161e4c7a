#ifndef ORVA_PROC_INTERNAL_H
#define ORVA_PROC_INTERNAL_H

#include <signal.h>
#include <sys/types.h>

#include "orva/proc.h"

/* Saves the child-exit action in *psaOld and makes children waitable for
 * the run: the no-child-wait flag cleared, an ignored action made the
 * default (it would reap every child itself). 0 or -1. */
int OLIBCProcIChildWaitBegin(struct sigaction *psaOld);
/* Puts back the action saved by OLIBCProcIChildWaitBegin. */
void OLIBCProcIChildWaitEnd(const struct sigaction *psaOld);

/* In a forked child: the standard descriptors onto "/dev/null", the one
 * opened closed again when above 2. */
void OLIBCProcIStdioToNull(void);
/* Standard error of a spawned program (OLIBCProcISpawn): a descriptor, or
 * one of these. */
enum { OLIB_PROC_I_ERR_NULL = -1, OLIB_PROC_I_ERR_JOIN = -2 };

/* Starts szfProg with rgszArgv and rgszEnv (NULL: the caller's environment)
 * without copying the caller: fdIn and fdOut (when not below 0) as standard
 * input and output, "/dev/null" for the others, standard error as fdErr
 * says; with fSession a new session in "/", else the caller's session and
 * directory. The caller's named locks close on exec. 0 with the child in
 * *ppid, or the error number: EAGAIN or ENOMEM when no process could be
 * made, another when the program could not be executed (nothing is left to
 * reap). */
int OLIBCProcISpawn(pid_t *ppid, const char *szfProg, char *const rgszArgv[], char *const rgszEnv[], int fdIn,
                    int fdOut, int fdErr, bool fSession);
/* Whether an error of OLIBCProcISpawn means a process was made and the
 * program could not be executed in it. */
bool OLIBCProcISpawnUnrun(int err);

/* waitpid for pid, repeated while interrupted. The exit status (0-255), or
 * -1 when the child was ended by a signal or the wait failed (also ECHILD:
 * a child reaped elsewhere has an unknown status). */
int OLIBCProcIWait(pid_t pid);

/* Opens szPath for writing, emptied; a new file gets mode 0644, an
 * existing one keeps its mode and must be the caller's own regular file
 * with a single name (OLIBCFileOwnOpen). The descriptor, or -1. */
int OLIBCProcIOpenOutput(const char *szPath);

/* Runs "/bin/ps" with szOption and gives its standard output as a new heap
 * text (free()), or NULL. */
char *OLIBCProcIPsList(const char *szOption);

/* Looks szName (no "/") up in the entries of PATH that are absolute
 * ("/bin:/usr/bin" when PATH is unset): 0 with the first regular executable
 * file's path in szPath, or -1. */
int OLIBCProcIPathFind(const char *szName, char *szPath, size_t cbPath);
/* The same lookup in the entries of szSearch. */
int OLIBCProcIPathFindIn(const char *szSearch, const char *szName, char *szPath, size_t cbPath);

#endif

/* Process execution: outside programs as child processes, processes found
 * and signalled by name or pid file, text escaped for shell lines. */
#ifndef ORVA_PROC_H
#define ORVA_PROC_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERR_PROC_EXEC     0x2A00  /* a program could not be run or its status had */
#define ORVA_ERR_PROC_TIMEOUT  0x2E00  /* a timed program ran out of time */
#define ORVA_ERR_KILL          0x8100  /* kill failed */

/* Every function that starts a child makes it waitable for its run (the
 * child-exit action's no-child-wait flag cleared, an ignored action made the
 * default) and restores the action before it returns. Children that run a
 * program get "/dev/null" on the standard descriptors they are not given,
 * hold none of the caller's named locks, and start in a new session in "/".
 * Results 0-255 are the program's exit status; a program that cannot be
 * executed gives 255. */

/* Runs szfProg (argument 0 is the path itself) with up to four arguments,
 * the first NULL ending them, and an environment of PATH alone; waits for
 * it. -1 with 0x2A00 when it cannot be started, is ended by a signal, or
 * its status cannot be had. */
int OLIBCProcExec(const char *szfProg, const char *szArg1, const char *szArg2, const char *szArg3,
                  const char *szArg4);
/* Runs szfProg with the NULL-terminated rgszArgv (element 0: the name the
 * program sees) and the caller's environment, session, directory. With
 * fWait: the exit status, or -1 (signal, failed wait, failed start or a
 * program that cannot be executed). Without: 0 once started, the child the
 * caller's to reap, or -1. Records nothing. */
int OLIBCProcExecv(const char *szfProg, char *const rgszArgv[], int fWait);
/* Runs szfProg with the arguments that follow, up to a NULL (at most 30
 * are passed), keeping the caller's environment, and waits at most
 * ulSecTimeout seconds. A child still running then is sent SIGTERM and
 * SIGKILL and reaped: -1 with 0x2E00. -1 with 0x2A00 for other failures,
 * 0x0D00 for a time-out of 0 or a NULL or empty path. One at a time. */
int OLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...);
/* fork with the child's standard descriptors on "/dev/null". */
pid_t OLIBCProcForkCloseIO(void);
/* 1 in the caller, 0 in a grandchild that nobody waits for (it starts a
 * second later, standard descriptors on "/dev/null"; end it with exit), -1
 * when the fork fails. */
int OLIBCProcForkNoWaitChild(void);

/* Counts the lines of "/bin/ps -Iwww" that contain szName, other than
 * lines of a "grep" for it, and stores the pid each begins with while
 * fewer than cPids are stored. -1 with 0x0A00 when the list cannot be had.
 * szName is matched as plain text and never reaches a shell. */
int OLIBCProcPs(const char *szName, int32_t *rgPids, int cPids);
/* 1 when OLIBCProcPs finds szName, else 0 (0x0D00 for NULL). */
int OLIBCProcIsProcAlive(const char *szName);
/* Sends the processes of szName SIGKILL (fForce) or SIGTERM, and after
 * 100 ms SIGKILL to those still listed. The number found first (at most
 * 256), or -1. */
int OLIBCProcKill(const char *szName, int fForce);
/* 1 when a line of "/bin/ps -I" contains szName and no "grep", else 0. */
int OLIBCProcIsRunning(const char *szName);
/* 1 when pid (above 0) exists, also when it may not be signalled. */
int OLIBCProcIsAlive(pid_t pid);

/* Writes this process's id as "%u\n" into szPath (created 0644 or
 * emptied; a link, or a file not the caller's own, is refused: OLIBCFileOwnOpen). 0 or -1. */
int OLIBCProcPidFileWrite(const char *szPath);
/* The pid in szPath; 0 when it holds none (or one above INT_MAX); -1 for
 * a file that cannot be opened. */
int OLIBCProcPidFileRead(const char *szPath);
/* Sends sig to the pid in szPath. 0, or -1 with 0x0D00, 0x0900 (no pid
 * above 0, also a missing file) or 0x8100 (kill failed). */
int OLIBCProcSignalByPidFile(const char *szPath, int sig);
/* 1 when OLIBCProcSignalByPidFile(szPath, 0) succeeds, else 0. */
int OLIBCProcIsAliveByPidFile(const char *szPath);

/* Copies szSrc into szDst with a backslash before every byte, so that it is
 * one literal word of a shell line. Valid unquoted only: inside quotes the
 * backslashes stay, and a line feed is removed by the shell as a line
 * continuation. 0, or -1 for NULL arguments or when the result does not fit
 * cbDst (szDst then holds the part that fitted, terminated). */
int OLIBCProcEncodeParam(const char *szSrc, char *szDst, size_t cbDst);
/* system(szCmd); 0 without running anything for NULL. A fixed command line
 * only: nothing from outside belongs on it. */
int OLIBCProcSystem(const char *szCmd);

/* Standard input and output of OLIBCProcExecIO. Start from
 * OLIBPROCIO_INIT: descriptors below 0 are not given. */
typedef struct {
    const void *pvStdin;    /* fed to standard input when not NULL (cbStdin bytes) */
    size_t cbStdin;
    int fdStdin;            /* else this descriptor as standard input */
    char **ppszStdout;      /* when not NULL: standard output into a new heap text,
                               NUL-terminated, the caller's to free(); NULL on -1 */
    size_t *pcbStdout;      /* its length in bytes, when not NULL */
    const char *szStdoutFile; /* else into this file (created 0644 or emptied, as OLIBCProcPidFileWrite) */
    int fdStdout;           /* else this descriptor as standard output */
    unsigned long ulSecTimeout; /* above 0: a program still running after that
                               many seconds, or whose output is still held
                               open then (by what it left running), is sent
                               SIGTERM and SIGKILL with every process of its
                               group and reaped, and the call gives -1 with
                               0x2E00 */
    const char *szEnvPath;  /* when not NULL: the program's environment is
                               PATH with this value and nothing else, and a
                               name without "/" is looked up in this value */
    size_t cbStdoutMax;     /* above 0: at most that many bytes of the output
                               are kept in *ppszStdout; the rest is read and
                               dropped, so the program is never blocked */
    int iStderr;            /* OLIB_PROC_STDERR_*: where standard error goes */
    char **ppszStderr;      /* with OLIB_PROC_STDERR_CAPTURE: standard error into
                               a new heap text, NUL-terminated, the caller's to
                               free() (NULL on -1); cbStdoutMax caps it too */
} OLIBPROCIO;

/* iStderr of OLIBPROCIO */
#define OLIB_PROC_STDERR_NULL    0  /* onto "/dev/null" */
#define OLIB_PROC_STDERR_JOIN    1  /* wherever standard output goes, interleaved */
#define OLIB_PROC_STDERR_CAPTURE 2  /* into *ppszStderr */

#define OLIBPROCIO_INIT {NULL, 0, -1, NULL, NULL, NULL, -1, 0, NULL, 0, OLIB_PROC_STDERR_NULL, NULL}

/* Runs szfProg with the NULL-terminated rgszArgv (element 0: the name the
 * program sees), without a shell, keeping the caller's environment (unless
 * pIO->szEnvPath is given), with
 * standard input, output and error as pIO says (NULL: all on "/dev/null";
 * standard error on "/dev/null" unless iStderr says otherwise); waits for it. The exit status, or -1 with
 * 0x0D00 (arguments), 0x0900 (the output file), 0x0200 (memory) or 0x2A00
 * (the program could not be run, was ended by a signal, or its status or
 * output could not be had), 0x2E00 (out of time). A szfProg without "/"
 * is looked up in the absolute entries of szEnvPath when given, else of the
 * caller's PATH ("/bin:/usr/bin" when unset; empty and relative entries are
 * skipped): the first regular executable file is run, and none found gives
 * -1 with 0x2A00 without starting anything. */
int OLIBCProcExecIO(const char *szfProg, char *const rgszArgv[], const OLIBPROCIO *pIO);

#ifdef __cplusplus
}
#endif

#endif

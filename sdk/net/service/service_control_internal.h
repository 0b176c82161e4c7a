#ifndef ORVA_SERVICE_CONTROL_INTERNAL_H
#define ORVA_SERVICE_CONTROL_INTERNAL_H

#include <stdint.h>
#include <sys/types.h>

#include <vector>

#include "orva/service.h"

#define SERVICE_RC_D "/usr/orva/etc/rc.d/"

namespace orva::service {

/* How a plain script row restarts and reloads. */
enum class Restart : uint8_t {
    kWord,          // the script with "restart"
    kStopThenStart, // "stop", and "start" only when the stop ran
};
enum class Reload : uint8_t {
    kNothing,
    kWord,     // the script with szExtra
    kPidFile,  // SIGHUP to the process of the pid file szExtra
};

struct ControlRow;
/* A row's work for one action (1 to 4): the result bits it sets. */
using RowWork = uint32_t (*)(const ControlRow &row, uint32_t uAction);

/* One row of the service table. */
struct ControlRow {
    uint32_t uBit;          // the service bit of the mask
    const char *szService;  // for logs
    bool fAsideForVolume;   // stands aside when ORVA_SRV_VOLUME is in the mask
    RowWork pfnWork;
    const char *szScript;   // the start script, or NULL
    uint32_t uResultBit;
    Restart restart;        // plain script rows only
    Reload reload;
    const char *szExtra;    // reload word or pid file; the printing row's second script
    bool fBitOnExit0;       // the bit needs exit 0 ("ran" otherwise)
};

extern const ControlRow g_rgServiceControlTable[];
extern const size_t g_cServiceControlTable;

/* Row work (service_control_rows.cpp). */
uint32_t WorkScript(const ControlRow &row, uint32_t uAction);
uint32_t WorkAfp(const ControlRow &row, uint32_t uAction);
uint32_t WorkSmb(const ControlRow &row, uint32_t uAction);
uint32_t WorkFtp(const ControlRow &row, uint32_t uAction);
uint32_t WorkSftp(const ControlRow &row, uint32_t uAction);
uint32_t WorkAlways(const ControlRow &row, uint32_t uAction);
uint32_t WorkStopStartOnly(const ControlRow &row, uint32_t uAction);
uint32_t WorkVolume(const ControlRow &row, uint32_t uAction);
uint32_t WorkNetBkp(const ControlRow &row, uint32_t uAction);
uint32_t WorkPrint(const ControlRow &row, uint32_t uAction);
uint32_t WorkNfs(const ControlRow &row, uint32_t uAction);
uint32_t WorkRecoverMarks(const ControlRow &row, uint32_t uAction);

/* The word of an action ("stop", "start", "restart", "reload"). */
const char *ActionWord(uint32_t uAction);

/* Processes whose program name is exactly szName, the caller left out
 * (a name above 15 characters is compared as the kernel keeps it): their
 * count, or -1 when the process list cannot be had. */
int ExactNamePids(const char *szName, std::vector<pid_t> *pPids);
/* SIGTERM (SIGKILL with fForce) to the processes of ExactNamePids, then
 * after 100 ms SIGKILL to those still there: the number found first, or -1. */
int KillExactName(const char *szName, bool fForce);
/* "/usr/bin/killall" "-HUP" szName: its exit status, or -1 (logged). */
int KillallHup(const char *szName);
/* SIGHUP to the process of a pid file: 0, or -1 (logged). */
int HupPidFile(const char *szPidFile);

}  // namespace orva::service

#endif

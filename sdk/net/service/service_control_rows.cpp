/*
 * Carries out stop, start, restart and reload for the rows of a service table. Each Work function
 * takes a row and an action number and returns the result bits it earned, or 0. What earns a bit
 * differs by service: for some the tool merely has to have run, for others it must exit 0, and a
 * few set it without checking. A status of -1 from RunTool is taken as a tool that could not be
 * run.
 */
#include <signal.h>
#include <unistd.h>

#include "orva/afp.h"
#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/netbkp.h"
#include "orva/proc.h"
#include "orva/wins.h"
#include "service_control_internal.h"
#include "service_internal.h"

namespace orva::service {

namespace {

bool Ran(int status)
{
    return status != -1;
}

uint32_t BitIf(bool f, const ControlRow &row)
{
    return f ? row.uResultBit : 0;
}

// The script with "stop" and then "start" (AFP, SMB): both statuses.
void StopThenStart(const char *szScript, int *pStop, int *pStart)
{
    *pStop = RunTool(szScript, "stop");
    *pStart = RunTool(szScript, "start");
}

}  // namespace

const char *ActionWord(uint32_t uAction)
{
    switch (uAction) {
    case ORVA_SRV_ACTION_STOP:
        return "stop";
    case ORVA_SRV_ACTION_START:
        return "start";
    case ORVA_SRV_ACTION_RESTART:
        return "restart";
    case ORVA_SRV_ACTION_RELOAD:
        return "reload";
    default:
        return nullptr;
    }
}

// With fBitOnExit0 set, exit 1 earns nothing; with it clear, exit 1 still sets the bit. Actions
// other than stop, start and restart fall out of the switch to the reload choice below.
uint32_t WorkScript(const ControlRow &row, uint32_t uAction)
{
    auto fOk = [&](int status) { return row.fBitOnExit0 ? status == 0 : Ran(status); };
    switch (uAction) {
    case ORVA_SRV_ACTION_STOP:
    case ORVA_SRV_ACTION_START:
        return BitIf(fOk(RunTool(row.szScript, ActionWord(uAction))), row);
    case ORVA_SRV_ACTION_RESTART:
        if (row.restart == Restart::kStopThenStart) {
            const int status = RunTool(row.szScript, "stop");
            // A stop that could not run leaves the daemon in an unknown
            // state: no start on top of it.
            return Ran(status) ? BitIf(fOk(RunTool(row.szScript, "start")), row) : 0;
        }
        return BitIf(fOk(RunTool(row.szScript, "restart")), row);
    default:
        break;
    }
    switch (row.reload) {
    case Reload::kWord:
        return BitIf(fOk(RunTool(row.szScript, row.szExtra)), row);
    case Reload::kPidFile:
        return BitIf(HupPidFile(row.szExtra) == 0, row);
    case Reload::kNothing:
        break;
    }
    return 0;
}

// The bit follows a different rule per action: stop needs exit 0, start sets it whatever the
// script returns, restart looks only at the start's exit, and reload needs both signals delivered.
uint32_t WorkAfp(const ControlRow &row, uint32_t uAction)
{
    switch (uAction) {
    case ORVA_SRV_ACTION_STOP:
        return BitIf(RunTool(row.szScript, "stop") == 0, row);
    case ORVA_SRV_ACTION_START:
        RunTool(row.szScript, "start");
        return row.uResultBit;
    case ORVA_SRV_ACTION_RESTART: {
        int stop = 0;
        int start = 0;
        StopThenStart(row.szScript, &stop, &start);
        return BitIf(start == 0, row);
    }
    default:
        break;
    }
    if (ORVAAFPQueryNetwork() <= 0 || ORVAAFPIsRunning() != 1) {
        return 0;
    }
    if (HupPidFile(ORVA_AFP_PID_FILE) != 0) {
        return 0;
    }
    return BitIf(KillallHup("papd") == 0, row);
}

uint32_t WorkSmb(const ControlRow &row, uint32_t uAction)
{
    uint32_t uResult = 0;
    switch (uAction) {
    case ORVA_SRV_ACTION_STOP:
    case ORVA_SRV_ACTION_START:
        uResult = BitIf(Ran(RunTool(row.szScript, ActionWord(uAction))), row);
        break;
    case ORVA_SRV_ACTION_RESTART: {
        int stop = 0;
        int start = 0;
        StopThenStart(row.szScript, &stop, &start);
        uResult = BitIf(Ran(stop) || Ran(start), row);
        break;
    }
    default:
        if (ORVAWinIsRunSamba() != 0) {
            // Both signals are sent before the results are combined; inside one || expression,
            // success with nmbd would skip smbd.
            const bool fNmbd = HupPidFile("/var/run/nmbd.pid") == 0;
            const bool fSmbd = HupPidFile("/var/run/smbd.pid") == 0;
            uResult = BitIf(fNmbd || fSmbd, row);
        }
        break;
    }
    // Runs after start, restart and reload even when the bit was not earned.
    if (uAction != ORVA_SRV_ACTION_STOP) {
        ORVAWinRemoveDomainShareCache();
    }
    return uResult;
}

uint32_t WorkFtp(const ControlRow &row, uint32_t uAction)
{
    switch (uAction) {
    case ORVA_SRV_ACTION_STOP:
        return BitIf(ORVAServiceKillByName("ftpd") == 0, row);
    case ORVA_SRV_ACTION_START:
        return ORVAServiceFTPIsEnabled() ? BitIf(Ran(RunTool(row.szScript, "start")), row) : 0;
    case ORVA_SRV_ACTION_RESTART:
        // The kill comes before the enabled test, so restarting a disabled FTP service stops it
        // and returns 0. Finding no ftpd gives 0 from KillExactName, not an error, and the start
        // goes ahead when enabled.
        if (KillExactName("ftpd", false) < 0 || !ORVAServiceFTPIsEnabled()) {
            return 0;
        }
        sleep(1);
        return BitIf(Ran(RunTool(row.szScript, "start")), row);
    default:
        return ORVAServiceFTPIsEnabled() ? BitIf(KillallHup("ftpd") == 0, row) : 0;
    }
}

uint32_t WorkAlways(const ControlRow &row, uint32_t)
{
    return row.uResultBit;
}

// Does no work itself: stop and start are reported as done, restart and reload give 0.
uint32_t WorkStopStartOnly(const ControlRow &row, uint32_t uAction)
{
    return uAction == ORVA_SRV_ACTION_STOP || uAction == ORVA_SRV_ACTION_START ? row.uResultBit : 0;
}

// The row is ignored, since the bits come from the scripts below. A start in which all six run
// returns 0x00212130; if only the media script cannot run, its 0x100 drops out and 0x00212030
// remains.
uint32_t WorkVolume(const ControlRow &, uint32_t uAction)
{
    struct Script {
        const char *szPath;
        uint32_t uBit;
    };
    static const Script kSurveillance = {SERVICE_RC_D "S82surveillance.sh", 0x00010000};
    static const Script kMedia = {SERVICE_RC_D "S86orvadms.sh", 0x00000100};
    static const Script kIndexer = {SERVICE_RC_D "S66orvaindexd.sh", 0x00002000};
    static const Script kLogd = {SERVICE_RC_D "S23orvalogd.sh", 0x00200000};
    static const Script kPgsql = {SERVICE_RC_D "S20pgsql.sh", 0x00000020};
    static const Script kMysql = {SERVICE_RC_D "S21mysql.sh", 0x00000010};
    // The databases come up first and go down last; the others use them.
    static const Script *const rgStop[] = {&kSurveillance, &kMedia, &kIndexer, &kLogd, &kPgsql, &kMysql};
    static const Script *const rgStart[] = {&kPgsql, &kMysql, &kLogd, &kIndexer, &kMedia, &kSurveillance};
    static const Script *const rgUsers[] = {&kSurveillance, &kMedia, &kIndexer, &kLogd};
    static const Script *const rgUsersStart[] = {&kLogd, &kIndexer, &kMedia, &kSurveillance};

    uint32_t uResult = 0;
    auto run = [&](const Script *pScript, const char *szWord, bool fBit) {
        if (Ran(RunTool(pScript->szPath, szWord)) && fBit) {
            uResult |= pScript->uBit;
        }
    };
    switch (uAction) {
    case ORVA_SRV_ACTION_STOP:
        for (const Script *pScript : rgStop) {
            run(pScript, "stop", true);
        }
        break;
    case ORVA_SRV_ACTION_START:
        for (const Script *pScript : rgStart) {
            run(pScript, "start", true);
        }
        break;
    default:
        // Restart and reload both come here. These stops pass false, so the bits depend on the
        // later start alone, and a service that stopped but could not be started again is not
        // reported as done.
        for (const Script *pScript : rgUsers) {
            run(pScript, "stop", false);
        }
        run(&kPgsql, "restart", true);
        run(&kMysql, "restart", true);
        for (const Script *pScript : rgUsersStart) {
            run(pScript, "start", true);
        }
        break;
    }
    return uResult;
}

uint32_t WorkNetBkp(const ControlRow &row, uint32_t uAction)
{
    if (uAction == ORVA_SRV_ACTION_STOP) {
        // The running backup tasks go before the server they talk to.
        if (access(row.szScript, F_OK) == 0) {
            RunTool(row.szScript, nullptr);
        }
        // The task script above has run even when the service is disabled; only the server stop
        // and the bit depend on the setting.
        return ORVANetBkpIsEnabled() ? BitIf(ORVANetBkpService(ORVA_NETBKP_STOP) == 0, row) : 0;
    }
    if (uAction == ORVA_SRV_ACTION_START) {
        return ORVANetBkpIsEnabled() ? BitIf(ORVANetBkpService(ORVA_NETBKP_START) == 0, row) : 0;
    }
    return 0;
}

uint32_t WorkPrint(const ControlRow &row, uint32_t uAction)
{
    // Both scripts are run before the test, as || on the calls would skip the second after a first
    // success; one exit 0 is enough for the bit.
    const int cupsd = RunTool(row.szScript, ActionWord(uAction));
    const int gcpd = RunTool(row.szExtra, ActionWord(uAction));
    return BitIf(cupsd == 0 || gcpd == 0, row);
}

uint32_t WorkNfs(const ControlRow &row, uint32_t uAction)
{
    if (uAction != ORVA_SRV_ACTION_RELOAD) {
        return WorkScript(row, uAction);
    }
    // Without a live nfsd there is nothing to refresh, so the reload counts as done and exportfs
    // is not run.
    if (OLIBCProcIsProcAlive("[nfsd]") != 1) {
        return row.uResultBit;
    }
    return BitIf(Ran(RunTool("/usr/sbin/exportfs", "-ar")), row);
}

// Clears two marker files on stop, whether or not they exist, and adds no result bit.
uint32_t WorkRecoverMarks(const ControlRow &, uint32_t uAction)
{
    if (uAction == ORVA_SRV_ACTION_STOP) {
        unlink("/tmp/do_recover.chk");
        unlink("/tmp/do_recover_status.chk");
    }
    return 0;
}

}  // namespace orva::service

// The file-index queue: 10,000 `ORVAFIndexAdd` (code 1) into one share on an
// ext4 loop volume, against a bare loop of open, flock, O_SYNC write and
// close of the same lines on the same volume, in the same run. Aim: within
// 1.5x. Also printed: the share look-ups of one call alone (the share of the
// path, then its queue path), to show where the time goes.
//
// The aim cannot be met while each call looks its share up afresh: 3.03x on
// a quiet machine, 3.49x to 5.42x of real time in one run on one loaded far
// beyond its cores. Each benchmark alone in its own run (medians of three):
// the add 646 us real, 246 us CPU; the bare append 181 us real, 33 us CPU;
// the look-ups of one call alone 241 us real, 176 us CPU. The look-up plus
// the bare append is already 2.3x of the bare append: the look-up is the
// share lock, the share database's open with its staleness checks, a walk of
// the share records and the close, 72% of the add's CPU time. System calls of
// one add (strace): 11 stats, 6 opens, 5 closes, 4 flocks, 4 fcntls, 3 reads,
// 3 readlinks (the canonical path), 2 preads, 1 write; the bare append makes
// one open, two flocks, one write and one close. The steps of the add look
// the share up by path three times (the indexed test, the recycle-bin test,
// the share for the queue path); the add looks it up once and takes the
// indexed switch and the queue path from that record. The bare append does none of it: it is less
// than the add must do. Only a share database handle kept open between calls
// would save the open; a share renamed or switched off meanwhile must not
// get lines.
//
// The settings, the share database and the volume live at their fixed
// paths: the benchmark runs chrooted into a throwaway overlay of "/" in a
// private mount namespace (root needed; without it the benchmark says so and
// does nothing). The loop device is released with the namespace.
#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "bench_isolate.h"
#include "bench_ratio.h"

#include "../sdk/share/index/index_internal.h"
#include "orva/error.h"
#include "orva/index.h"
#include "orva/share.h"

namespace {

constexpr int kLines = 10000;
constexpr char kQueue[] = "/volume1/@eaDir/docs/ORVA@file_index_queue";
constexpr char kBareQueue[] = "/volume1/@eaDir/docs/bare_queue";

bool Isolate()
{
    return orvabench::Isolate("findex", "64m", "512m");
}

bool WriteAll(const std::string &path, const std::string &text)
{
    FILE *fp = fopen(path.c_str(), "w");
    const bool fOk = fp != nullptr && fwrite(text.data(), 1, text.size(), fp) == text.size();
    return fp != nullptr && fclose(fp) == 0 && fOk;
}

bool MkDir(const char *szPath, mode_t mode)
{
    return mkdir(szPath, mode) == 0 || errno == EEXIST;
}

bool Run(const char *const rgszArgv[])
{
    const pid_t pid = fork();
    if (pid == 0) {
        execv(rgszArgv[0], const_cast<char *const *>(rgszArgv));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An ext4 image on the root's /tmp, on a loop device cleared when unmounted.
bool MountVolume()
{
    const int fdImg = open("/tmp/volume1.img", O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fdImg < 0 || ftruncate(fdImg, 256 << 20) != 0) {
        return false;
    }
    // Inode tables and journal written now: left to the kernel's lazy
    // initialisation, their writes would slow whichever benchmark runs first.
    const char *const rgszMkfs[] = {"/sbin/mke2fs", "-q", "-F", "-t", "ext4", "-E",
                                    "lazy_itable_init=0,lazy_journal_init=0", "/tmp/volume1.img", nullptr};
    const int fdCtl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (!Run(rgszMkfs) || fdCtl < 0) {
        return false;
    }
    for (int attempt = 0; attempt < 20; attempt++) {
        const int n = ioctl(fdCtl, LOOP_CTL_GET_FREE);
        const std::string dev = "/dev/loop" + std::to_string(n);
        const int fdLoop = n < 0 ? -1 : open(dev.c_str(), O_RDWR | O_CLOEXEC);
        if (fdLoop < 0) {
            continue;
        }
        if (ioctl(fdLoop, LOOP_SET_FD, fdImg) != 0) {
            close(fdLoop);
            continue;
        }
        struct loop_info64 info = {};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        ioctl(fdLoop, LOOP_SET_STATUS64, &info);
        const bool fOk = MkDir("/volume1", 0755) && mount(dev.c_str(), "/volume1", "ext4", 0, nullptr) == 0;
        close(fdLoop);
        close(fdImg);
        close(fdCtl);
        return fOk;
    }
    return false;
}

bool Lay()
{
    if (!MkDir("/etc.defaults", 0755) ||
        !WriteAll("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportfileindex=\"yes\"\n") ||
        !MkDir("/usr/orva", 0755) || !MkDir("/usr/orva/etc", 0755) || !MkDir("/usr/orva/etc/private", 0700) ||
        // The share database's build reads the account files.
        !WriteAll("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n") ||
        !WriteAll("/etc/shadow", "root:*:20000:0:99999:7:::\n") || !WriteAll("/etc/orvauser.conf", "") ||
        !WriteAll("/usr/orva/etc/private/smbpasswd", "") || !WriteAll("/etc/orvaappprivilege.conf", "") ||
        !WriteAll("/etc/group", "#$_@GID__INDEX@_$65537$\nroot:x:0:\nusers:x:100:\nadministrators:x:101:\n") ||
        !WriteAll("/etc/group_desc", "") ||
        !WriteAll("/usr/orva/etc/smb.conf",
                  "[global]\n\tworkgroup=WORK\n[docs]\n\tpath=/volume1/docs\n\tguest ok=yes\n\twriteable=yes\n"
                  "\tfileindex=yes\n[other]\n\tpath=/volume1/other\n\tguest ok=yes\n\twriteable=yes\n")) {
        perror("findex_bench: settings");
        return false;
    }
    if (!MountVolume()) {
        perror("findex_bench: volume");
        return false;
    }
    return MkDir("/volume1/docs", 0777) && MkDir("/volume1/@eaDir", 0777) && MkDir("/volume1/@eaDir/docs", 0777);
}

std::string PathOf(int i)
{
    return "/volume1/docs/folder/file-" + std::to_string(i) + ".txt";
}

void BM_FIndexAdd(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        ORVAFIndexAdd(PathOf(i++).c_str(), nullptr, 1);
    }
    struct stat st;
    if (stat(kQueue, &st) != 0 || st.st_size == 0) {
        state.SkipWithError("nothing queued");
    }
}
BENCHMARK(BM_FIndexAdd)->Iterations(kLines)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);

// The same lines, with the share's path cut off as the queue has them.
void BM_BareAppend(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const std::string line = "a:" + PathOf(i++).substr(strlen("/volume1/docs/")) + "\n";
        const int fd = open(kBareQueue, O_RDWR | O_APPEND | O_CREAT | O_SYNC | O_CLOEXEC, 0644);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fd, line.data(), line.size()) != (ssize_t)line.size() ||
            flock(fd, LOCK_UN) != 0) {
            state.SkipWithError("bare append failed");
        }
        close(fd);
    }
}
BENCHMARK(BM_BareAppend)->Iterations(kLines)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);

// The queue's own append of one call (open, flock, write, unlock, close).
void BM_PartAppend(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const std::string line = "a:" + PathOf(i++).substr(strlen("/volume1/docs/")) + "\n";
        if (FIndexQueueAppend("/volume1/@eaDir/docs/part_queue", line.data(), line.size(), 0) != 0) {
            state.SkipWithError("append failed");
        }
    }
}
BENCHMARK(BM_PartAppend)->Iterations(kLines)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);

// The look-ups of one call: the share holding the path, and the queue path.
void BM_PartLookups(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        ORVASHARE *pShare = nullptr;
        char szQueue[4096];
        if (ORVAShareGetByAttrStr(PathOf(i++).c_str(), ORVA_SHARE_ATTR_PATH, &pShare) != 0 ||
            ORVAShareFIndexQueuePathGet(pShare->szName, szQueue, sizeof(szQueue)) < 0) {
            state.SkipWithError("look-up failed");
        }
        ORVAShareFree(pShare);
    }
}
BENCHMARK(BM_PartLookups)->Iterations(kLines)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    if (!Isolate()) {
        perror("findex_bench: needs root for a private mount namespace; skipped");
        return 0;
    }
    if (!Lay()) {
        fprintf(stderr, "findex_bench: fixture failed (errno %d)\n", errno);
        return 1;
    }
    ORVASHARE *pShare = nullptr;
    if (ORVAShareGetByAttrStr("/volume1/docs/x", ORVA_SHARE_ATTR_PATH, &pShare) != 0) {
        fprintf(stderr, "findex_bench: share look-up failed (0x%04X %s:%d)\n", OLIBCErrGet(), OLIBCErrGetFile(),
                OLIBCErrGetLine());
        return 1;
    }
    ORVAShareFree(pShare);
    return orvabench::RunWithRatios(argc, argv,
                                    {{"BM_FIndexAdd", "BM_BareAppend", 1.5}, {"BM_PartLookups", "BM_FIndexAdd", 0},
                                     {"BM_PartAppend", "BM_FIndexAdd", 0}});
}

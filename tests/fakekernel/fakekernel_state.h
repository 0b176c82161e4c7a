/* The state shared by the stand-in kernel (libfakekernel.so, preloaded into
 * every process of an appliance root) and the tests that drive it: one file,
 * mapped shared by every process, so counters hold across children. */
#ifndef FAKEKERNEL_STATE_H
#define FAKEKERNEL_STATE_H

#include <stdint.h>

#define FK_STATE_PATH "/.sandbox/fakekernel.state"
#define FK_STATE_MAGIC 0x464b5354u /* "FKST" */
#define FK_STATE_VERSION 2u
#define FK_MAX_FAULTS 32
#define FK_PATTERN_MAX 256

/* Calls that can be made to fail. */
enum FkOp {
    FK_OP_NONE = 0,
    FK_OP_OPEN,    /* open, open64, openat, openat64, creat, fopen, fopen64 */
    FK_OP_WRITE,   /* write, pwrite, pwrite64, writev; copy_file_range into a flash partition */
    FK_OP_FLUSH,   /* fflush, and the flush of fclose; the buffered bytes are dropped */
    FK_OP_FSYNC,   /* fsync, fdatasync */
    FK_OP_RENAME,  /* rename, renameat (matched on the source path) */
    FK_OP_FCHOWN,  /* fchown */
    FK_OP_FCHMOD,  /* fchmod */
    FK_OP_MALLOC,  /* malloc, calloc, realloc (global only) */
    FK_OP_CLOSE,   /* close, and the close of fclose */
    FK_OP_READ,    /* read, pread, pread64, readv */
    FK_OP_ERASE,   /* MEMERASE on a stand-in flash partition */
    FK_OP_LOCK,    /* MEMLOCK on a stand-in flash partition */
    FK_OP_UNLOCK,  /* MEMUNLOCK on a stand-in flash partition */
    FK_OP_IOCTL,   /* every other request served on a stand-in flash partition or "/dev/orvabios" */
    FK_OP_FORK,    /* fork (no path: use the pattern "") */
    FK_OP_MKDIR,   /* mkdir, mkdirat */
    FK_OP_UNLINK,  /* unlink, unlinkat without AT_REMOVEDIR */
    FK_OP_RMDIR,   /* rmdir, unlinkat with AT_REMOVEDIR */
    FK_OP_SYNCFS,  /* syncfs (matched on the descriptor's path) */
    FK_OP_TRUNCATE, /* truncate, ftruncate (matched on the descriptor's path) */
    FK_OP_COUNT
};

/* Pseudo errnos of FK_OP_READ and FK_OP_WRITE (also copy_file_range: its
 * input is matched as a read, its output as a write): the call moves only
 * half of the bytes asked for (rounded up), or none at all. */
#define FK_ERR_SHORT_HALF (-1)
#define FK_ERR_SHORT_ZERO (-2)

/* Fails the nth matching call after arming, and the (times - 1) after it
 * (times 0: every call from the nth on). An empty pattern matches every
 * call; otherwise it is an fnmatch(3) pattern on the path (for descriptor
 * calls, the path the descriptor was opened on). */
struct FkFault {
    uint32_t op;
    uint32_t nth;
    uint32_t times;
    int32_t err;
    uint32_t calls;   /* matching calls seen so far (updated atomically) */
    uint32_t hits;    /* calls made to fail */
    char szPattern[FK_PATTERN_MAX];
};

/* The cut switch (fk_cut.cpp): while on, every mutating call on a file
 * (write, pwrite, writev, copy_file_range into it, a flush of a stream with
 * bytes pending, fsync, fdatasync, truncate, unlink of anything but a
 * folder; rename of any name) by a process not listed as exempt is numbered, across every
 * process of the root, and appended to FK_CUT_LOG as
 * "<number>\t<pid>\t<op>\t<path>\t<new path of a rename>\n". The call
 * numbered `at` is not made: with err 0 every process of the root but the
 * exempt ones and PID 1 is killed first (SIGKILL, as a power cut takes
 * them), else it fails once with errno err. at 0 only counts. */
#define FK_CUT_LOG "/.sandbox/fkcut.log"
#define FK_CUT_EXEMPT_MAX 64
struct FkCut {
    uint32_t on;
    uint32_t at;
    int32_t err;
    uint32_t calls;     /* calls numbered so far (updated atomically) */
    uint32_t reached;   /* 1 once the call numbered `at` came */
    uint32_t nExempt;
    int32_t exempt[FK_CUT_EXEMPT_MAX]; /* pids (in the root) never counted nor killed */
};

/* The fixed random switch (fk_random.cpp): while on, getrandom and
 * getentropy give each process the same byte sequence in every run, the
 * mkstemp and mkdtemp family draw their names from it,
 * "/dev/urandom" and "/dev/random" open FK_RANDOM_PATH (fixed bytes the
 * test lays), and srand and srandom seed with
 * FK_RANDOM_SEED whatever they are given. */
#define FK_RANDOM_PATH "/.sandbox/fkrandom"
#define FK_RANDOM_SEED 20111u

struct FkState {
    uint32_t magic;
    uint32_t version;
    uint32_t nFaults;
    uint32_t reserved;
    struct FkFault faults[FK_MAX_FAULTS];
    struct FkCut cut;
    uint32_t fixedRandom;
    uint32_t reserved2;
};

/* The settable wall clock (fk_clock.cpp): 8 bytes, the time in seconds as an
 * int64_t in the machine's order; 0 or no file: the real clock. */
#define FK_CLOCK_PATH "/.sandbox/fakeclock.state"

#endif

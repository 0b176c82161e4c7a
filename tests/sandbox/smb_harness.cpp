#include "sandbox/smb_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sandbox/harness.h"

namespace orvatest {

namespace {

FkSmbState *g_pSmb;

FkSmbState *Map()
{
    if (g_pSmb != nullptr) {
        return g_pSmb;
    }
    if (!FileExists(FK_SMB_STATE_PATH)) {
        // Built beside and renamed, so no process ever maps half a state.
        FkSmbState init;
        memset(&init, 0, sizeof(init));
        init.magic = FK_SMB_MAGIC;
        init.version = FK_SMB_VERSION;
        std::string tmp = std::string(FK_SMB_STATE_PATH) + ".new";
        WriteFile(tmp, std::string(reinterpret_cast<const char *>(&init), sizeof(init)), 0666);
        if (rename(tmp.c_str(), FK_SMB_STATE_PATH) != 0) {
            ADD_FAILURE() << "rename " << tmp << ": " << strerror(errno);
            return nullptr;
        }
    }
    int fd = open(FK_SMB_STATE_PATH, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "open " << FK_SMB_STATE_PATH << ": " << strerror(errno);
        return nullptr;
    }
    void *p = mmap(nullptr, sizeof(FkSmbState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        ADD_FAILURE() << "mmap " << FK_SMB_STATE_PATH << ": " << strerror(errno);
        return nullptr;
    }
    g_pSmb = static_cast<FkSmbState *>(p);
    return g_pSmb;
}

FkSmbFile *Find(FkSmbState *pSmb, const struct stat &st, bool fCreate)
{
    for (FkSmbFile &f : pSmb->files) {
        if (f.used == 1 && f.dev == st.st_dev && f.ino == st.st_ino) {
            return &f;
        }
    }
    if (!fCreate) {
        return nullptr;
    }
    for (FkSmbFile &f : pSmb->files) {
        uint32_t expected = 0;
        if (__atomic_compare_exchange_n(&f.used, &expected, 2, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            f.dev = st.st_dev;
            f.ino = st.st_ino;
            f.bits = 0;
            f.time4 = 0;
            __atomic_store_n(&f.used, 1, __ATOMIC_RELEASE);
            return &f;
        }
    }
    ADD_FAILURE() << "the stand-in holds bits of " << FK_SMB_FILES << " files at most";
    return nullptr;
}

}  // namespace

void SmbKernelOn()
{
    ASSERT_NE(Map(), nullptr);
}

namespace {

// One word of a file's entry (bits or the fourth stamp), made when missing.
void WordSet(const std::string &path, uint32_t FkSmbFile::*pWord, uint32_t value)
{
    FkSmbState *pSmb = Map();
    ASSERT_NE(pSmb, nullptr);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    FkSmbFile *pFile = Find(pSmb, st, true);
    ASSERT_NE(pFile, nullptr);
    __atomic_store_n(&(pFile->*pWord), value, __ATOMIC_RELEASE);
}

uint32_t WordOf(const std::string &path, uint32_t FkSmbFile::*pWord, const char *szWhat)
{
    FkSmbState *pSmb = Map();
    struct stat st;
    if (pSmb == nullptr || lstat(path.c_str(), &st) != 0) {
        ADD_FAILURE() << "no " << szWhat << " of " << path;
        return 0;
    }
    FkSmbFile *pFile = Find(pSmb, st, false);
    return pFile != nullptr ? __atomic_load_n(&(pFile->*pWord), __ATOMIC_ACQUIRE) : 0;
}

}  // namespace

void SmbBitsSet(const std::string &path, uint32_t bits)
{
    WordSet(path, &FkSmbFile::bits, bits);
}

uint32_t SmbBitsOf(const std::string &path)
{
    return WordOf(path, &FkSmbFile::bits, "bits");
}

void SmbTime4Set(const std::string &path, uint32_t stamp)
{
    WordSet(path, &FkSmbFile::time4, stamp);
}

uint32_t SmbTime4Of(const std::string &path)
{
    return WordOf(path, &FkSmbFile::time4, "stamp");
}

void SmbArchiveAnswer(int err)
{
    FkSmbState *pSmb = Map();
    ASSERT_NE(pSmb, nullptr);
    pSmb->archiveErr = err;
}

void SmbFcntlAnswer(int cmd, int err)
{
    FkSmbState *pSmb = Map();
    ASSERT_NE(pSmb, nullptr);
    if (cmd == FK_SMB_FCNTL_SETARCHIVE) {
        pSmb->archiveErr = err;
        return;
    }
    ASSERT_TRUE(cmd >= 0 && cmd < FK_SMB_FCNTL_CMDS) << "fcntl " << cmd;
    pSmb->fcntlErr[cmd] = err;
}

std::vector<FkSmbCall> SmbCalls()
{
    FkSmbState *pSmb = Map();
    if (pSmb == nullptr) {
        return {};
    }
    uint32_t n = __atomic_load_n(&pSmb->nCalls, __ATOMIC_ACQUIRE);
    if (n > FK_SMB_CALL_LOG) {
        ADD_FAILURE() << n << " requests; only the first " << FK_SMB_CALL_LOG << " are logged";
        n = FK_SMB_CALL_LOG;
    }
    return std::vector<FkSmbCall>(pSmb->calls, pSmb->calls + n);
}

void FsTypeMagic(const std::string &mountPoint, uint64_t magic)
{
    FkSmbState *pSmb = Map();
    ASSERT_NE(pSmb, nullptr);
    struct stat st;
    ASSERT_EQ(stat(mountPoint.c_str(), &st), 0) << mountPoint;
    for (FkSmbFsType &t : pSmb->fsTypes) {
        if (!t.used || t.dev == st.st_dev) {
            t.dev = st.st_dev;
            t.magic = magic;
            t.used = 1;
            return;
        }
    }
    ADD_FAILURE() << "the stand-in holds " << FK_SMB_FSTYPES << " file-system types at most";
}

}  // namespace orvatest

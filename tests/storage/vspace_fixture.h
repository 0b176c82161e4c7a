// Helpers of the virtual-space layer tests: status hashes from tables, space
// records, and another process that holds the layer lock.
#ifndef ORVA_TEST_VSPACE_FIXTURE_H
#define ORVA_TEST_VSPACE_FIXTURE_H

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orva/storage.h"

namespace orvatest {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// A status hash holding the pairs, set in the order given.
inline OLIBSZHASH *MakeHash(const KeyValues &kv)
{
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(1024);
    EXPECT_NE(pshHash, nullptr);
    for (const auto &[k, v] : kv) {
        EXPECT_GE(OLIBCSzHashSetValue(&pshHash, k.c_str(), v.c_str()), 0);
    }
    return pshHash;
}

// The pairs of a hash.
inline std::map<std::string, std::string> HashPairs(const OLIBSZHASH *pshHash)
{
    std::map<std::string, std::string> m;
    for (int i = 0; pshHash != nullptr && i < pshHash->nBuckets; i++) {
        if (pshHash->slot[i].szKey != nullptr) {
            m[pshHash->slot[i].szKey] = pshHash->slot[i].szValue;
        }
    }
    return m;
}

// A space record (free with ORVASpaceInfoFree).
inline ORVASPACEINFO *MakeSpace(const char *szPath, const char *szReference, uint32_t spaceType, uint32_t devType,
                                const char *szPoolPath = nullptr)
{
    ORVASPACEINFO *p = ORVASpaceInfoAlloc();
    EXPECT_NE(p, nullptr);
    snprintf(p->szPath, sizeof(p->szPath), "%s", szPath);
    snprintf(p->szReference, sizeof(p->szReference), "%s", szReference);
    snprintf(p->szPoolPath, sizeof(p->szPoolPath), "%s", szPoolPath != nullptr ? szPoolPath : szPath);
    p->spaceType = spaceType;
    p->devType = devType;
    return p;
}

// A forked child that holds "/tmp/vspace_layer.lock" with flock (LOCK_SH or
// LOCK_EX) for msHold milliseconds (-1: until Release).
class VSpaceLockHolder {
public:
    VSpaceLockHolder(int op, int msHold)
    {
        int rgfdReady[2];
        int rgfdGo[2];
        EXPECT_EQ(pipe(rgfdReady), 0);
        EXPECT_EQ(pipe(rgfdGo), 0);
        m_pid = fork();
        if (m_pid == 0) {
            close(rgfdReady[0]);
            close(rgfdGo[1]);
            int fd = open("/tmp/vspace_layer.lock", O_WRONLY | O_CREAT, 0644);
            char ch = fd >= 0 && flock(fd, op) == 0 ? 'y' : 'n';
            ssize_t cb = write(rgfdReady[1], &ch, 1);
            struct pollfd pfd = {rgfdGo[0], POLLIN, 0};
            poll(&pfd, 1, msHold);
            _exit(cb == 1 ? 0 : 1);
        }
        close(rgfdReady[1]);
        close(rgfdGo[0]);
        m_fdGo = rgfdGo[1];
        char ch = 0;
        EXPECT_EQ(read(rgfdReady[0], &ch, 1), 1);
        EXPECT_EQ(ch, 'y') << "the holder could not take the lock";
        close(rgfdReady[0]);
    }
    ~VSpaceLockHolder() { Release(); }
    void Release()
    {
        if (m_pid > 0) {
            close(m_fdGo);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_fdGo = -1;
};

}  // namespace orvatest

#endif

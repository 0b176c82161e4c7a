// Named locks held by another process of the root.
#ifndef ORVA_TEST_LOCK_HARNESS_H
#define ORVA_TEST_LOCK_HARNESS_H

#include <sys/types.h>

#include <string>

namespace orvatest {

// A child that holds flock(op) on "/tmp/lock/<name>" (made 0755 / 0644 when
// missing), or on the existing file at an absolute name (opened for reading,
// as anyone who may read a file can lock it), until released; returns once
// the lock is held. With uid, the child is that account (its group the same
// number) before it opens the file.
class LockHolder {
public:
    LockHolder(const std::string &name, int op, uid_t uid = 0);
    ~LockHolder();
    void Release();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

private:
    pid_t m_pid = -1;
};

}  // namespace orvatest

#endif

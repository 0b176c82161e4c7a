// The environment daemon's stand-in, for code that signals it.
#ifndef ORVA_TEST_ENVMOND_HARNESS_H
#define ORVA_TEST_ENVMOND_HARNESS_H

#include <sys/types.h>

namespace orvatest {

// The file the stand-in appends a line to for every signal 47.
extern const char kEnvSignals[];

// The environment daemon: a process named in "/var/run/envmond.pid" that
// writes a line for every signal 47 it gets (the real-time signal would end
// it by default). Killed when the object ends.
class EnvDaemon {
public:
    EnvDaemon();
    ~EnvDaemon();
    EnvDaemon(const EnvDaemon &) = delete;
    EnvDaemon &operator=(const EnvDaemon &) = delete;
    // The signals recorded, waiting up to 2 s for at least `want`.
    int Signals(int want) const;

private:
    pid_t m_pid = -1;
};

}  // namespace orvatest

#endif

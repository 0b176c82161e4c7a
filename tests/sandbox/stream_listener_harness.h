// A listener on a Unix stream socket of the appliance root (for instance the
// local syslog forwarder's "/var/run/syslog"), keeping each connection's bytes.
#ifndef ORVA_TEST_STREAM_LISTENER_HARNESS_H
#define ORVA_TEST_STREAM_LISTENER_HARNESS_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvatest {

class StreamListener {
public:
    // Binds and listens at path (an existing socket file is replaced); a
    // thread accepts connections one after the other and reads each until
    // its peer shuts it down. Fails the test when the socket cannot be made.
    explicit StreamListener(const std::string &path = "/var/run/syslog");
    // Stops the thread and removes the socket file.
    ~StreamListener();
    StreamListener(const StreamListener &) = delete;
    StreamListener &operator=(const StreamListener &) = delete;

    // The bytes of every connection that has ended, in the order accepted,
    // after waiting up to timeoutMs for at least n of them.
    std::vector<std::string> Connections(size_t n = 0, int timeoutMs = 2000);
    // Connections accepted so far (ended or not).
    size_t Accepted();

private:
    void Run();
    std::string m_path;
    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_done;
    size_t m_accepted = 0;
};

}  // namespace orvatest

#endif

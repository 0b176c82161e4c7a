// The push service in the test's private network: HTTPS listeners on
// 127.0.0.1 for "push1.test" and "push2.test" with certificates made at test
// time (a test CA appended to the root's CA bundle, so curl's default checks
// trust it). Each request is recorded; each answer is scripted per request
// number.
#ifndef ORVA_TEST_PUSH_HARNESS_H
#define ORVA_TEST_PUSH_HARNESS_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net_harness.h"

namespace pushtest {

// Makes the CA, the server certificates ("/tmp/pki/...") and the hosts file.
void MakePki();

struct Request {
    std::string method, target, head, body;
    // The form fields in body order, decoded as a standard form (python3).
    std::vector<std::pair<std::string, std::string>> Fields() const;
    std::string Field(const std::string &name) const;
};

struct Answer {
    enum Kind { kReply, kClose, kUnknownCa, kOtherName };
    Kind kind = kReply;
    int status = 200;
    std::string body = "{\"success\":true}\n";
};

class PushServer {
public:
    PushServer();
    ~PushServer();
    int Port() const { return m_pPeer->Port(); }
    // The answer for the nth request (0 first); others get the default.
    void Script(size_t n, const Answer &answer);
    void Default(const Answer &answer);
    // The requests once n have come (or after msWait).
    std::vector<Request> Requests(size_t n, int msWait = 5000);

private:
    std::string Serve(int fd);
    std::mutex m_mutex;
    std::map<size_t, Answer> m_script;
    Answer m_default;
    size_t m_count = 0;
    std::vector<Request> m_requests;
    std::unique_ptr<nettest::LoopbackPeer> m_pPeer;
};

// "/etc.defaults/orvainfo.conf" naming the two servers ("https://push1.test:
// <port>/"), the build number and model.
void ServersAt(const std::string &url1, const std::string &url2);
std::string Url(const std::string &host, int port);

}  // namespace pushtest

#endif

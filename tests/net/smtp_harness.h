// An SMTP server on 127.0.0.1 of the test's network namespace (a talking
// LoopbackPeer): it answers 220, 250, 334/235 for AUTH PLAIN, 354, 250, 221
// and keeps each session's commands and mail data.
#ifndef ORVA_TEST_SMTP_HARNESS_H
#define ORVA_TEST_SMTP_HARNESS_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net_harness.h"

namespace nettest {

struct SmtpSession {
    std::vector<std::string> commands;  // every line the client sent outside DATA, without CRLF
    std::string data;                   // the DATA bytes up to the ending ".", CRLFs kept
};

class SmtpListener {
public:
    SmtpListener();
    int Port() const { return m_peer.Port(); }
    // Answers this line (e.g. "550 5.1.1 No such user") to every command
    // of the verb ("RCPT") instead of the usual answer.
    void AnswerTo(const std::string &verb, const std::string &reply);
    // Waits this long before the greeting.
    void DelayGreeting(int ms);
    // The sessions once n have ended (or after msWait, with what there is).
    std::vector<SmtpSession> Sessions(size_t n, int msWait = 5000);

private:
    struct Config {
        std::mutex mutex;
        std::map<std::string, std::string> answers;
        int msGreetingDelay = 0;
    };
    std::shared_ptr<Config> m_cfg;
    LoopbackPeer m_peer;
};

// The Base64 decoding of text (coreutils "base64 -d"); "" when it fails.
std::string Base64Decode(const std::string &text);

}  // namespace nettest

#endif

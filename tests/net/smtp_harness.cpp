/*
 * Plays a small mail server for tests and reports what each client sent. For a connection, the
 * handler given to m_peer copies the settings, greets the client, answers line by line and returns
 * the whole session as one string. Sessions later splits that string back into commands and
 * message data. The settings are shared under a mutex and read once per connection, so AnswerTo
 * and DelayGreeting must run before the client connects.
 */
#include "smtp_harness.h"

#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "sandbox/harness.h"

namespace nettest {

namespace {

constexpr int kMsIdle = 10000;  // a client silent this long is given up
const char kDataMark = '\x01';  // separates commands and data in the kept text

// Reads one line (without CRLF) from fd through the buffer; false when the
// client closed, stayed silent or the listener ends.
bool ReadLine(int fd, int fdStop, std::string *pBuf, std::string *pLine)
{
    // Bytes after the first CRLF stay in pBuf for the next call, so a client may send several
    // lines at once.
    for (;;) {
        size_t pos = pBuf->find("\r\n");
        if (pos != std::string::npos) {
            *pLine = pBuf->substr(0, pos);
            pBuf->erase(0, pos + 2);
            return true;
        }
        struct pollfd rgPfd[2] = {{fd, POLLIN, 0}, {fdStop, POLLIN, 0}};
        // Zero means the client stayed silent too long. A stop signal wins even when client data
        // is waiting, but lines already buffered are still handed out first.
        if (poll(rgPfd, 2, kMsIdle) <= 0 || rgPfd[1].revents != 0) {
            return false;
        }
        char buf[1024];
        ssize_t cb = read(fd, buf, sizeof(buf));
        if (cb <= 0) {
            return false;
        }
        pBuf->append(buf, static_cast<size_t>(cb));
    }
}

void Say(int fd, const std::string &line)
{
    // MSG_NOSIGNAL keeps a client that hung up from killing the test process with SIGPIPE.
    std::string out = line + "\r\n";
    (void)!send(fd, out.data(), out.size(), MSG_NOSIGNAL);
}

std::string Verb(const std::string &line)
{
    // Without a space, find gives npos and the whole line is the verb; "mail FROM:<a>" gives
    // "MAIL".
    std::string verb = line.substr(0, line.find(' '));
    std::transform(verb.begin(), verb.end(), verb.begin(), ::toupper);
    return verb;
}

}  // namespace

SmtpListener::SmtpListener()
    : m_cfg(std::make_shared<Config>()),
      m_peer([cfg = m_cfg](int fd, int fdStop) {
          std::map<std::string, std::string> answers;
          int msDelay;
          {
              // Copying here means the lock is not held while waiting on the client.
              std::lock_guard<std::mutex> lock(cfg->mutex);
              answers = cfg->answers;
              msDelay = cfg->msGreetingDelay;
          }
          std::string kept;
          std::string data;
          if (msDelay > 0) {
              struct pollfd pfd = {fdStop, POLLIN, 0};
              // Only a timeout, 0, means the delay has passed; otherwise the session ends with an
              // empty string that has no mark.
              if (poll(&pfd, 1, msDelay) != 0) {
                  return kept;
              }
          }
          Say(fd, "220 mail.test ESMTP");
          std::string buf;
          std::string line;
          while (ReadLine(fd, fdStop, &buf, &line)) {
              kept += line + "\n";
              std::string verb = Verb(line);
              auto it = answers.find(verb);
              if (it != answers.end()) {
                  // A scripted reply replaces the built-in step entirely: with one for QUIT the
                  // loop goes on, and with one for DATA the following lines count as commands.
                  Say(fd, it->second);
                  continue;
              }
              if (verb == "EHLO") {
                  Say(fd, "250-mail.test");
                  Say(fd, "250 AUTH PLAIN");
              } else if (verb == "AUTH" && line.find(' ', 5) == std::string::npos) {
                  // In "AUTH PLAIN abc" the search from index 5 finds the space at 10; "AUTH
                  // PLAIN" has none, so the credentials come on the next line.
                  Say(fd, "334 ");
                  if (!ReadLine(fd, fdStop, &buf, &line)) {
                      break;
                  }
                  kept += line + "\n";
                  Say(fd, "235 2.7.0 Authentication successful");
              } else if (verb == "AUTH") {
                  Say(fd, "235 2.7.0 Authentication successful");
              } else if (verb == "DATA") {
                  Say(fd, "354 End data with <CR><LF>.<CR><LF>");
                  while (ReadLine(fd, fdStop, &buf, &line) && line != ".") {
                      data += line + "\r\n";
                  }
                  Say(fd, "250 2.0.0 Ok: queued");
              } else if (verb == "QUIT") {
                  Say(fd, "221 2.0.0 Bye");
                  break;
              } else {
                  Say(fd, "250 2.0.0 Ok");
              }
          }
          return kept + kDataMark + data;
      })
{
}

// The verb must be upper case, because it is looked up by what Verb returns.
void SmtpListener::AnswerTo(const std::string &verb, const std::string &reply)
{
    std::lock_guard<std::mutex> lock(m_cfg->mutex);
    m_cfg->answers[verb] = reply;
}

void SmtpListener::DelayGreeting(int ms)
{
    std::lock_guard<std::mutex> lock(m_cfg->mutex);
    m_cfg->msGreetingDelay = ms;
}

std::vector<SmtpSession> SmtpListener::Sessions(size_t n, int msWait)
{
    std::vector<SmtpSession> sessions;
    for (const std::string &kept : m_peer.Received(n, msWait)) {
        SmtpSession session;
        size_t mark = kept.find(kDataMark);
        std::string commands = kept.substr(0, mark);
        session.data = mark == std::string::npos ? "" : kept.substr(mark + 1);
        size_t start = 0;
        // Each command was stored with a closing newline, so "EHLO a\nQUIT\n" yields two entries
        // and no empty third.
        for (size_t end; (end = commands.find('\n', start)) != std::string::npos; start = end + 1) {
            session.commands.push_back(commands.substr(start, end - start));
        }
        sessions.push_back(session);
    }
    return sessions;
}

std::string Base64Decode(const std::string &text)
{
    orvatest::WriteFile("/tmp/b64.in", text);
    std::string out;
    int ws = orvatest::RunProgram({"/usr/bin/base64", "-d", "/tmp/b64.in"}, &out);
    unlink("/tmp/b64.in");
    // A failed decode gives the same empty string as empty input.
    return WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? out : "";
}

}  // namespace nettest

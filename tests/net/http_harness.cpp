/*
 * Hands the peer a handler that reads one connection up to the blank line ending the headers,
 * sends a fixed 200 answer and returns the head. Requests passes on what the peer collected, and
 * Targets cuts the request target out of each head.
 */
#include "http_harness.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

HttpListener::HttpListener()
    : m_peer([](int fd, int fdStop) {
          std::string head;
          while (head.find("\r\n\r\n") == std::string::npos) {
              struct pollfd rgPfd[2] = {{fd, POLLIN, 0}, {fdStop, POLLIN, 0}};
              // Ten seconds without data, a poll error or the stop descriptor end the read; the
              // partial head is returned and no answer sent.
              if (poll(rgPfd, 2, 10000) <= 0 || rgPfd[1].revents != 0) {
                  return head;
              }
              char buf[1024];
              ssize_t cb = read(fd, buf, sizeof(buf));
              if (cb <= 0) {
                  return head;
              }
              head.append(buf, static_cast<size_t>(cb));
          }
          static const char kAnswer[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\nOK\n";
          (void)!send(fd, kAnswer, sizeof(kAnswer) - 1, MSG_NOSIGNAL);
          // The 2 keeps the CRLF of the last header line and drops the blank line.
          return head.substr(0, head.find("\r\n\r\n") + 2);
      })
{
}

std::vector<std::string> HttpListener::Requests(size_t n, int msWait)
{
    return m_peer.Received(n, msWait);
}

std::vector<std::string> HttpListener::Targets(size_t n, int msWait)
{
    std::vector<std::string> targets;
    for (const std::string &head : Requests(n, msWait)) {
        size_t start = head.find(' ');
        size_t end = start == std::string::npos ? std::string::npos : head.find(' ', start + 1);
        // "GET /a HTTP/1.0" has blanks at 3 and 6, giving "/a". A head without two blanks is
        // returned whole, so it shows up in a failed comparison.
        targets.push_back(end == std::string::npos ? head : head.substr(start + 1, end - start - 1));
    }
    return targets;
}

}  // namespace nettest

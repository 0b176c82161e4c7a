// An HTTP server on 127.0.0.1 of the test's network namespace (a talking
// LoopbackPeer): reads one request, keeps its request line and headers,
// answers "HTTP/1.0 200 OK" and closes.
#ifndef ORVA_TEST_HTTP_HARNESS_H
#define ORVA_TEST_HTTP_HARNESS_H

#include <string>
#include <vector>

#include "net_harness.h"

namespace nettest {

class HttpListener {
public:
    HttpListener();
    int Port() const { return m_peer.Port(); }
    // The request lines and headers (CRLFs kept) once n requests have come
    // (or after msWait, with what there is).
    std::vector<std::string> Requests(size_t n, int msWait = 5000);
    // The request target of each request ("/send?u=...").
    std::vector<std::string> Targets(size_t n, int msWait = 5000);

private:
    LoopbackPeer m_peer;
};

}  // namespace nettest

#endif

/*
 * Plays an HTTPS push service inside the test process, with certificates and host names made on
 * the spot. MakePki has to come first, since the server loads its certificate files anew for each
 * connection it answers with TLS; Url and ServersAt then point the configuration at the listeners.
 * The loopback peer hands each connection to Serve, which takes the next number, looks up the
 * answer scripted for it, reads one request, replies and records it. The script, the counter and
 * the records are shared with the test's thread and guarded by one mutex. A test reads the records
 * through Requests, which waits for them to arrive.
 */
#include "push_harness.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "sandbox/harness.h"

namespace pushtest {

namespace {

// ASSERT_EQ needs a void function and leaves only this one: after a failed script the caller
// carries on, with the failure and the script's output recorded.
void Run(const std::string &script)
{
    std::string out;
    ASSERT_EQ(0, orvatest::RunProgram({"/bin/sh", "-c", script + " 2>&1"}, &out)) << out;
}

// The caller owns the context and must free it. A file that cannot be loaded marks the test as
// failed but still returns the context, so the trouble shows again at the handshake.
SSL_CTX *Context(const std::string &cert, const std::string &key)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    EXPECT_NE(nullptr, ctx);
    EXPECT_EQ(1, SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()));
    EXPECT_EQ(1, SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM));
    return ctx;
}

}  // namespace

// Makes two CAs but adds only "ca" to the system's bundle. "server" is right in every way,
// "unknown" has the right names but is signed by the untrusted "rogue", and "other" is signed by
// the trusted CA for a wrong name. Each bad certificate thus has one defect, so a client that
// rejects it does so for that reason.
void MakePki()
{
    // EC keys: quick to make under the sanitizers.
    Run("set -e; mkdir -p /tmp/pki; cd /tmp/pki;"
        "k() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out $1; };"
        "for ca in ca rogue; do k $ca.key;"
        " openssl req -x509 -new -key $ca.key -days 2 -subj /CN=$ca-test-ca -out $ca.pem; done;"
        "cert() { k $1.key; openssl req -new -key $1.key -subj /CN=$3 -out $1.csr;"
        " printf 'subjectAltName=%s\\n' \"$4\" > $1.ext;"
        " openssl x509 -req -in $1.csr -CA $2.pem -CAkey $2.key -CAcreateserial -days 2 -extfile $1.ext -out $1.pem; };"
        "cert server ca push1.test DNS:push1.test,DNS:push2.test;"
        "cert unknown rogue push1.test DNS:push1.test,DNS:push2.test;"
        "cert other ca other.test DNS:other.test;"
        "cat ca.pem >> /etc/ssl/certs/ca-certificates.crt");
    nettest::HostsOnlyResolution("127.0.0.1 localhost\n127.0.0.1 push1.test\n127.0.0.1 push2.test\n");
}

std::string Url(const std::string &host, int port)
{
    return "https://" + host + ":" + std::to_string(port) + "/";
}

void ServersAt(const std::string &url1, const std::string &url2)
{
    orvatest::WriteFile("/etc.defaults/orvainfo.conf",
                        "pushservice_server_1=" + url1 + "\npushservice_server_2=" + url2 + "\n");
    orvatest::WriteFile("/etc.defaults/VERSION", "buildnumber=\"2231\"\n");
}

PushServer::PushServer()
{
    // Created in the body, when all other members are ready, because a connection may call Serve
    // from then on.
    m_pPeer = std::make_unique<nettest::LoopbackPeer>([this](int fd, int) { return Serve(fd); });
}

PushServer::~PushServer()
{
    // Ends the peer while the mutex, the script and the records that Serve uses still exist.
    m_pPeer.reset();
}

// Numbers count connections, not recorded requests. With kClose scripted for 0, the client's
// second attempt is number 1 but comes first in Requests. An answer must be set before its
// connection arrives.
void PushServer::Script(size_t n, const Answer &answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script[n] = answer;
}

void PushServer::Default(const Answer &answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_default = answer;
}

std::string PushServer::Serve(int fd)
{
    Answer answer;
    {
        // The answer is copied and the lock released before any network traffic, so a slow client
        // cannot block Script or Requests.
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = m_count++;
        answer = m_script.count(n) ? m_script[n] : m_default;
    }
    // Returns without a TLS handshake. The connection has used up its number but leaves no record.
    if (answer.kind == Answer::kClose) {
        return "";
    }
    // A client that goes silent makes the read fail after five seconds instead of holding this
    // thread for good.
    struct timeval tv = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    const char *szName = answer.kind == Answer::kUnknownCa ? "unknown" : answer.kind == Answer::kOtherName ? "other"
                                                                                                             : "server";
    SSL_CTX *ctx = Context(std::string("/tmp/pki/") + szName + ".pem", std::string("/tmp/pki/") + szName + ".key");
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    std::string data;
    // A client that rejects the certificate breaks off the handshake, so it gets no reply and no
    // request is recorded.
    if (SSL_accept(ssl) == 1) {
        // npos means that the end of the headers has not been seen, so the wanted size is not
        // known yet.
        size_t cbWanted = std::string::npos;
        for (;;) {
            size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos && cbWanted == std::string::npos) {
                size_t p = data.find("Content-Length: ");
                // With the blank line found at 100 and a Content-Length of 20, 124 bytes are
                // wanted: the head, its four end bytes and the body. The header is 16 characters
                // up to its value. Asking for p < end keeps the same words in a body from
                // counting, and without the header only the head is awaited.
                cbWanted = end + 4 + (p != std::string::npos && p < end ? std::stoul(data.substr(p + 16)) : 0);
            }
            if (cbWanted != std::string::npos && data.size() >= cbWanted) {
                break;
            }
            char buf[4096];
            int cb = SSL_read(ssl, buf, sizeof(buf));
            // On a close, an error or the timeout, whatever has arrived is still answered and
            // recorded.
            if (cb <= 0) {
                break;
            }
            data.append(buf, static_cast<size_t>(cb));
        }
        std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Type: text/html\r\n" +
                            "Content-Length: " + std::to_string(answer.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + answer.body;
        // The reply goes out before the request is recorded, so the client may be finished before
        // the record exists; Requests waits for this reason.
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
        SSL_shutdown(ssl);
        Request r;
        size_t end = data.find("\r\n\r\n");
        r.head = data.substr(0, end == std::string::npos ? data.size() : end);
        r.body = end == std::string::npos ? "" : data.substr(end + 4);
        r.method = r.head.substr(0, r.head.find(' '));
        // For "POST /x HTTP/1.1" the first space is at 4, so t is 5 and the target is "/x".
        size_t t = r.head.find(' ') + 1;
        r.target = r.head.substr(t, r.head.find(' ', t) - t);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(r);
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return data;
}

// Looks every 50 ms and returns a copy. After msWait it returns what there is, which may be fewer
// than n, so callers must check the size before indexing.
std::vector<Request> PushServer::Requests(size_t n, int msWait)
{
    for (int waited = 0;; waited += 50) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_requests.size() >= n || waited >= msWait) {
                return m_requests;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Python writes each name and value followed by a null byte, since values may hold newlines or
// "=". "a=1&b=" comes back as seven bytes, read as ("a", "1") and then ("b", ""). Blank values are
// kept, and strict parsing turns a malformed body into a failed expectation.
std::vector<std::pair<std::string, std::string>> Request::Fields() const
{
    orvatest::WriteFile("/tmp/.form", body);
    std::string out;
    EXPECT_EQ(0, orvatest::RunProgram({"/bin/sh", "-c",
                                       "/usr/bin/python3 -c 'import sys,urllib.parse\n"
                                       "for k,v in urllib.parse.parse_qsl(open(\"/tmp/.form\").read(), "
                                       "keep_blank_values=True, strict_parsing=True):\n"
                                       " sys.stdout.write(k+\"\\0\"+v+\"\\0\")'"},
                                      &out));
    unlink("/tmp/.form");
    std::vector<std::pair<std::string, std::string>> fields;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t a = out.find('\0', pos);
        size_t b = out.find('\0', a + 1);
        fields.emplace_back(out.substr(pos, a - pos), out.substr(a + 1, b - a - 1));
        pos = b + 1;
    }
    return fields;
}

// Gives the first field of that name; "<missing>" tells an absent field from an empty one. Each
// call runs python again, so take Fields once to check several.
std::string Request::Field(const std::string &name) const
{
    for (const auto &f : Fields()) {
        if (f.first == name) {
            return f.second;
        }
    }
    return "<missing>";
}

}  // namespace pushtest

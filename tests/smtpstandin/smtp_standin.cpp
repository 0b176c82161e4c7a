// Stand-in of the mail-sender library "/lib/liborvasmtp.so" for the tests:
// plain SMTP to the record's server and port. What does not travel in the
// dialogue (port, SSL flag, sender name) and each load of the library are
// appended to kRecord for the test to read.
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "orva/mail.h"

namespace {

// ORVASMTPSendEmail logs the call, dials the server and holds one SMTP dialogue over a Session,
// whose Step sends a line and judges the reply by its first digit. The first step that fails
// reports through pfnError and ends the send with -1; the Session's destructor then closes the
// socket. Base64 serves both the exported encoder and the login. The caller keeps the mail record
// throughout and hands it to ORVASMTPFreeORVASMTP to release its contents.
const char kRecord[] = "/.sandbox/smtp_standin.log";

void Record(const std::string &line)
{
    // Append mode keeps the lines of earlier loads and sends, in order. If the log cannot be
    // opened the line is dropped, and the send goes on.
    FILE *fp = fopen(kRecord, "ae");
    if (fp != nullptr) {
        fprintf(fp, "%s\n", line.c_str());
        fclose(fp);
    }
}

// The dynamic loader runs this before dlopen returns, so "load" comes ahead of the line of a send
// made through that handle.
__attribute__((constructor)) void Loaded()
{
    Record("load");
}

std::string Base64(const unsigned char *p, size_t cb)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < cb; i += 3) {
        // Three bytes fill 24 bits, read back as four 6-bit indexes; a missing byte counts as zero
        // and its character becomes '='. "M" alone is 0x4D0000, indexes 19 and 16, hence "TQ==".
        unsigned v = static_cast<unsigned>(p[i]) << 16;
        if (i + 1 < cb) v |= static_cast<unsigned>(p[i + 1]) << 8;
        if (i + 2 < cb) v |= p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < cb ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < cb ? kAlphabet[v & 63] : '=';
    }
    return out;
}

int Dial(const char *szHost, int port)
{
    struct addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *pRes = nullptr;
    if (getaddrinfo(szHost, std::to_string(port).c_str(), &hints, &pRes) != 0) {
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A silent server makes read() fail after ten seconds, which Reply turns into a lost
    // connection instead of a hang.
    struct timeval tv = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    if (fd >= 0 && connect(fd, pRes->ai_addr, pRes->ai_addrlen) != 0) {
        close(fd);
        fd = -1;
    }
    freeaddrinfo(pRes);
    return fd;
}

class Session {
public:
    explicit Session(int fd) : m_fd(fd) {}
    ~Session() { close(m_fd); }
    // The last line of the server's reply (multi-line replies read whole).
    bool Reply(std::string *pLine)
    {
        for (;;) {
            size_t pos = m_buf.find("\r\n");
            if (pos != std::string::npos) {
                *pLine = m_buf.substr(0, pos);
                // One read may bring several lines, so whatever follows the line end stays
                // buffered for the next round or the next call.
                m_buf.erase(0, pos + 2);
                // A '-' after the three-digit code marks a line with more to follow: "250-SIZE"
                // loops on, "250 OK" ends the reply.
                if (pLine->size() < 4 || (*pLine)[3] != '-') {
                    return true;
                }
                continue;
            }
            char buf[512];
            ssize_t cb = read(m_fd, buf, sizeof(buf));
            if (cb <= 0) {
                return false;
            }
            m_buf.append(buf, static_cast<size_t>(cb));
        }
    }
    bool Send(const std::string &text)
    {
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; SIGPIPE would
        // end the whole process.
        return send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Sends the line (unless empty) and wants a reply starting with cWant.
    bool Step(const std::string &line, char cWant, ORVAMAILERRORFN pfnError)
    {
        std::string reply;
        if ((!line.empty() && !Send(line + "\r\n")) || !Reply(&reply)) {
            pfnError("Lost the connection to the SMTP server.");
            return false;
        }
        // Only the first digit counts: '2' accepts 220 as well as 250, and '3' accepts the 354
        // that follows DATA.
        if (reply.empty() || reply[0] != cWant) {
            pfnError(reply.c_str());
            return false;
        }
        return true;
    }

private:
    int m_fd;
    std::string m_buf;
};

// Line ends as CRLF, a leading "." doubled.
std::string Crlf(const char *sz)
{
    std::string out;
    bool fLineStart = true;
    for (const char *p = sz; *p != '\0'; ++p) {
        // Within DATA a line holding a lone "." ends the message, so the text must not contain
        // one: ".\nA" goes out as "..\r\nA".
        if (fLineStart && *p == '.') {
            out += '.';
        }
        if (*p == '\n') {
            out += "\r\n";
        } else {
            out += *p;
        }
        fLineStart = *p == '\n';
    }
    return out;
}

}  // namespace

extern "C" char *SzBase64Encode(const char *szText, int cbText)
{
    if (szText == nullptr || cbText < 0) {
        return nullptr;
    }
    // The result is allocated with malloc and belongs to the caller; a length of 0 gives an empty
    // string, not null.
    return strdup(Base64(reinterpret_cast<const unsigned char *>(szText), static_cast<size_t>(cbText)).c_str());
}

extern "C" int ORVASMTPSendEmail(ORVASMTP *pSmtp, ORVAMAILERRORFN pfnError)
{
    // Logged before dialling, so a failed connection leaves its line too.
    Record("port=" + std::to_string(pSmtp->port) + " ssl=" + std::to_string(pSmtp->fSSL) +
           " sender=" + (pSmtp->pFrom != nullptr && pSmtp->pFrom->szName != nullptr ? pSmtp->pFrom->szName : ""));
    int fd = Dial(pSmtp->szSmtpServer, pSmtp->port);
    if (fd < 0) {
        pfnError("Failed to connect to SMTP server.");
        return -1;
    }
    Session s(fd);
    // The empty first step only reads the server's greeting, which has to be taken before EHLO or
    // every later reply would be one behind.
    if (!s.Step("", '2', pfnError) || !s.Step("EHLO standin", '2', pfnError)) {
        return -1;
    }
    if (pSmtp->fAuth) {
        // PLAIN wants NUL, user, NUL, password. The NULs are built by count because a "\0" literal
        // would append nothing. User "u" and password "p" encode to "AHUAcA==".
        std::string plain = std::string(1, '\0') + pSmtp->szUser + std::string(1, '\0') + pSmtp->szPassword;
        bool fOk = s.Step("AUTH PLAIN " + Base64(reinterpret_cast<const unsigned char *>(plain.data()), plain.size()),
                          '2', pfnError);
        // Wiped before fOk is looked at, so this buffer is cleared on a refused login too.
        explicit_bzero(plain.data(), plain.size());
        if (!fOk) {
            return -1;
        }
    }
    if (!s.Step(std::string("MAIL FROM:<") + pSmtp->pFrom->szAddress + ">", '2', pfnError)) {
        return -1;
    }
    std::string to;
    for (ORVAMAILADDR *p = pSmtp->pTo; p != nullptr; p = p->pNext) {
        if (!s.Step(std::string("RCPT TO:<") + p->szAddress + ">", '2', pfnError)) {
            return -1;
        }
        to += (to.empty() ? "" : ", ") + std::string(p->szAddress);
    }
    if (!s.Step("DATA", '3', pfnError)) {
        return -1;
    }
    // The "\r\n" after the extra header forms the blank line that starts the body, so a non-empty
    // szExtraHeader must end in a newline itself.
    std::string text = std::string("From: ") + pSmtp->pFrom->szAddress + "\r\nTo: " + to + "\r\nSubject: " +
                       pSmtp->szSubject + "\r\n" + Crlf(pSmtp->szExtraHeader) + "\r\n" + Crlf(pSmtp->szBody);
    // The closing "." has to stand on a line of its own: a body "hi" gets a line end here, "hi\n"
    // already has one.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
        text += "\r\n";
    }
    if (!s.Send(text) || !s.Step(".", '2', pfnError)) {
        return -1;
    }
    // The server has accepted the message by now, so a failed QUIT does not change the result,
    // though pfnError still hears of it.
    s.Step("QUIT", '2', pfnError);
    return 0;
}

extern "C" void ORVASMTPFreeORVASMTP(ORVASMTP *pSmtp)
{
    if (pSmtp == nullptr) {
        return;
    }
    for (ORVAMAILADDR *pList : {pSmtp->pTo, pSmtp->pFrom}) {
        while (pList != nullptr) {
            ORVAMAILADDR *pNext = pList->pNext;
            free(pList->szName);
            free(pList->szAddress);
            free(pList);
            pList = pNext;
        }
    }
    if (pSmtp->szPassword != nullptr) {
        explicit_bzero(pSmtp->szPassword, strlen(pSmtp->szPassword));
    }
    free(pSmtp->szSmtpServer);
    free(pSmtp->szUser);
    free(pSmtp->szPassword);
    free(pSmtp->szSubject);
    free(pSmtp->szBody);
    free(pSmtp->szExtraHeader);
    // The record itself is not freed. Zeroing it leaves null pointers, so a second call finds
    // nothing to release.
    memset(pSmtp, 0, sizeof(*pSmtp));
}

/*
 * Sets up the known host and secrets that the backup tests run on, and reads job files back into
 * plain maps. LayHost fixes the host name and card address that the expected identifiers derive
 * from. StoredSecret scrambles a text and then encodes it, ready to be written into a job file.
 * ParseJobFile splits file text into jobs in file order, and JobNamed picks one of them.
 */
#include "bkpconf_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include "net/net_harness.h"
#include "orva/crypt.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace bkpconftest {

void LayHost()
{
    nettest::PrivateNetwork();
    nettest::IpBatch({{"link", "add", "eth0", "type", "veth", "peer", "name", "eth0p"},
                      {"link", "set", "dev", "eth0", "address", "02:00:00:0a:bc:de"},
                      {"link", "set", "dev", "eth0", "up"}});
    WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0",
              "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=10.1.0.5\nNETMASK=255.255.255.0\n");
    const char szHost[] = "box7.local";
    ASSERT_EQ(sethostname(szHost, sizeof(szHost) - 1), 0);
}

std::string Scramble(const std::string &bytes)
{
    // The call gets one byte more room than the input, and the resize below drops it again.
    std::string out(bytes.size() + 1, '\0');
    size_t cb = out.size();
    EXPECT_EQ(ORVABufEncrypt(bytes.data(), bytes.size(), out.data(), &cb), 0);
    out.resize(bytes.size());
    return out;
}

std::string StoredSecret(const std::string &plain)
{
    WriteFile("/tmp/secret.bin", Scramble(plain), 0600);
    std::string out;
    // Without -w0, base64 would wrap at 76 characters and break a long value over several lines.
    int ws = RunProgram({"/usr/bin/base64", "-w0", "/tmp/secret.bin"}, &out);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    unlink("/tmp/secret.bin");
    return out;
}

namespace {

std::string Trim(std::string s)
{
    const char *szBlank = " \t\r\n";
    size_t b = s.find_first_not_of(szBlank);
    if (b == std::string::npos) {
        return "";
    }
    s = s.substr(b, s.find_last_not_of(szBlank) - b + 1);
    // Blanks went first, so blanks inside the quotes stay; a lone quote is kept.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        s = s.substr(1, s.size() - 2);
    }
    return s;
}

bool IsHeader(const std::string &line)
{
    size_t e = line.find_last_not_of(" \t\r\n");
    return !line.empty() && line[0] == '[' && e != std::string::npos && e > 0 && line[e] == ']';
}

}  // namespace

JobFile ParseJobFile(const std::string &text)
{
    JobFile file;
    size_t off = 0;
    while (off < text.size()) {
        size_t lf = text.find('\n', off);
        size_t next = lf == std::string::npos ? text.size() : lf + 1;
        std::string line = text.substr(off, next - off);
        off = next;
        if (IsHeader(line)) {
            // In "[a]" the last ']' is at 2, so the name is one character long. A repeated header
            // adds another job.
            file.jobs.push_back({line.substr(1, line.rfind(']') - 1), {}, {}});
            continue;
        }
        if (file.jobs.empty()) {
            file.preamble += line;
            continue;
        }
        std::string trimmed = Trim(line);
        if (!trimmed.empty() && (trimmed[0] == '#' || trimmed[0] == ';')) {
            file.jobs.back().comments.push_back(trimmed);
            continue;
        }
        // Splitting at the first '=' keeps base64 padding in the value.
        size_t eq = trimmed.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        file.jobs.back().keys[Trim(trimmed.substr(0, eq))] = Trim(trimmed.substr(eq + 1));
    }
    return file;
}

const Job &JobNamed(const JobFile &file, const std::string &name)
{
    const Job *pJob = nullptr;
    int n = 0;
    for (const Job &job : file.jobs) {
        if (job.name == name) {
            pJob = &job;
            n++;
        }
    }
    EXPECT_EQ(n, 1) << name;
    // Static, so the returned reference stays valid without a match; otherwise it points into
    // file, which must outlive it.
    static const Job none;
    return pJob != nullptr ? *pJob : none;
}

}  // namespace bkpconftest

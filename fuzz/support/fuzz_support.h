// Helpers shared by the fuzz targets.
#ifndef ORVA_FUZZ_SUPPORT_H
#define ORVA_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace orvafuzz {

// Stops the process unless it runs inside an appliance root: the targets
// write the fixed paths the parsers read, which must never be the host's.
// Also drops the root's syslog socket, so millions of runs do not fill the
// root's capture (the messages are dropped).
void RequireRoot();

// Makes the file hold exactly these bytes (created 0644). The file is
// truncated and written in place, so a bind mount of it stays valid.
void WriteWhole(const std::string &path, const void *pData, size_t cb);

// The file's bytes; empty when it cannot be read.
std::string ReadWhole(const std::string &path);

// Makes "/usr/orva/etc/private" (0700) and the folders above it (0755),
// where the account caches and the Samba password file live.
void MakePrivateSettingsDir();

// A private folder under /tmp for this process, made on first use.
const std::string &ScratchDir();

// Hands out the fuzzer's bytes piece by piece; runs dry quietly.
class Input {
public:
    Input(const uint8_t *pData, size_t cb) : m_p(pData), m_cb(cb) {}
    uint8_t Byte() { return m_cb > 0 ? (m_cb--, *m_p++) : 0; }
    // The bytes up to the next cEnd (dropped) or the end; never holds NUL.
    std::string Text(char cEnd = '\n');
    // All bytes left; NULs kept.
    std::string Rest();
    size_t Left() const { return m_cb; }

private:
    const uint8_t *m_p;
    size_t m_cb;
};

// The text up to its first NUL, as the C functions see it.
inline std::string CText(const std::string &s) { return std::string(s.c_str()); }

}  // namespace orvafuzz

#endif

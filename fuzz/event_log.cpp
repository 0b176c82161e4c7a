// Event-log ring files as the export, the writer and the trim read them, the
// events text file, and the size values of "/etc/orvalog.conf". Input: a
// selector byte, the events file ended by a form feed, the size value ended
// by a line feed, then the log file's bytes.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "orva/log.h"
#include "orva/log_user.h"
#include "sdk/base/log/log_internal.h"

namespace {

const char kLog[] = "/var/log/orvasys.log";

std::string ReadAll(const char *szPath)
{
    std::string s;
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return s;
    }
    char rgBuf[4096];
    ssize_t n;
    while ((n = read(fd, rgBuf, sizeof(rgBuf))) > 0) {
        s.append(rgBuf, static_cast<size_t>(n));
    }
    close(fd);
    return s;
}

uint32_t U32At(const std::string &s, size_t off)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[off])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[off + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[off + 2])) << 8) | static_cast<uint8_t>(s[off + 3]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    for (const char *szDir : {"/var", "/var/log", "/usr/orva", "/usr/orva/orvasdk", "/usr/orva/orvasdk/texts",
                              "/usr/orva/orvasdk/texts/enu"}) {
        mkdir(szDir, 0755);
    }
    // The ring is the target, not the account lookup that names a record.
    setenv("USERNAME", "fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string events = in.Text('\f');
    std::string size = in.Text('\n');
    std::string log = in.Rest();
    orvafuzz::WriteWhole(ORVA_LOG_TEXTS_DIR "enu/events", events.data(), events.size());
    orva::log::TextCacheFree();
    orvafuzz::WriteWhole(kLog, log.data(), log.size());
    const uint32_t eventId = 0x11100000u | (sel & 0x0F);
    const int level = (sel >> 4) & 3;

    // A level name fits its 11 bytes; an event text is a whole string.
    const char *szLevel = ORVALogLevelName(level, "enu");
    if (szLevel == nullptr || strlen(szLevel) > 11) {
        abort();
    }
    free(ORVALogEventText(eventId, "enu", "a1", "", "a3", nullptr));

    // An export cuts a damaged log back to its sound records: a second
    // export of the same log then writes the same lines.
    const std::string out = orvafuzz::ScratchDir() + "/out";
    const std::string out2 = orvafuzz::ScratchDir() + "/out2";
    if (ORVALogFileExport(kLog, out.c_str(), "enu") == 0) {
        if (ORVALogFileExport(kLog, out2.c_str(), "enu") != 0 || ReadAll(out.c_str()) != ReadAll(out2.c_str())) {
            abort();
        }
    }
    if (log.size() >= ORVA_LOG_RECORD_HEADER) {
        // One record as stored from its level on: its line ends inside it.
        FILE *fp = fopen(out.c_str(), "w");
        if (fp != nullptr) {
            const int cbRecord = (static_cast<uint8_t>(log[0]) << 8) | static_cast<uint8_t>(log[1]);
            if (cbRecord >= 2 && static_cast<size_t>(cbRecord) <= log.size()) {
                ORVALogRecordToText(fp, reinterpret_cast<const unsigned char *>(log.data()) + 2, "enu", cbRecord);
            }
            fclose(fp);
        }
    }

    if (sel & 0x40) {
        // A trim either rewrites the log or leaves it as it was.
        orvafuzz::WriteWhole(kLog, log.data(), log.size());
        const int64_t cbExcess = static_cast<int64_t>(sel & 0x80 ? 0 : 100);
        if (ORVALogTrim(cbExcess, kLog) != 0 && ReadAll(kLog) != log) {
            abort();
        }
    }

    // The writer under the configured limit, over the damaged log: a record
    // stored leaves start and end inside the file.
    orvafuzz::WriteWhole(kLog, log.data(), log.size());
    const std::string conf = "syslogfile=" + std::string(kLog) + "\nsyslogfilesize_MAX=" + size + "\n";
    orvafuzz::WriteWhole(ORVA_LOG_CONF, conf.data(), conf.size());
    if (ORVALogSet1(ORVA_LOG_CLASS_SYS, level, eventId, "x", nullptr, "", "y") == 0) {
        const std::string after = ReadAll(kLog);
        if (after.size() < ORVA_LOG_HEADER_SIZE) {
            abort();
        }
        const uint32_t start = U32At(after, 8);
        const uint32_t end = U32At(after, 12);
        if (start < ORVA_LOG_HEADER_SIZE || end < ORVA_LOG_HEADER_SIZE || start > after.size() ||
            end > after.size()) {
            abort();
        }
    }
    return 0;
}

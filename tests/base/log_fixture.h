// Event-log fixtures built from the file layout by hand (never through the
// code under test): records, logs, events files, and a reader of the lines
// an export wrote.
#ifndef ORVA_TEST_LOG_FIXTURE_H
#define ORVA_TEST_LOG_FIXTURE_H

#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <sstream>
#include <string>
#include <vector>

#include "sandbox/harness.h"

namespace logtest {

inline void Be16(std::string *s, uint32_t v)
{
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
    s->push_back(static_cast<char>(v & 0xFF));
}
inline void Be32(std::string *s, uint32_t v)
{
    Be16(s, v >> 16);
    Be16(s, v & 0xFFFF);
}
inline uint32_t GetBe32(const std::string &s, size_t off)
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[off])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[off + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[off + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[off + 3]));
}
inline uint16_t GetBe16(const std::string &s, size_t off)
{
    return static_cast<uint16_t>((static_cast<unsigned char>(s[off]) << 8) | static_cast<unsigned char>(s[off + 1]));
}

// 2020-09-13 12:26:40 UTC; 21:26:40 in the pinned zone (JST-9).
constexpr uint32_t kTime = 1600000000u;
constexpr const char *kTimeText = "2020/09/13 21:26:40";

struct Rec {
    uint32_t id = 0x11800602;
    std::string a1 = "", a2 = "", a3 = "", a4 = "";
    uint16_t level = 1;
    std::string prog = "prog";
    std::string user = "alice";
    uint32_t time = kTime;
};

inline std::string RecordBytes(const Rec &r)
{
    std::string s;
    size_t total = 24 + r.prog.size() + r.user.size() + r.a1.size() + r.a2.size() + r.a3.size() + r.a4.size();
    Be16(&s, static_cast<uint32_t>(total));
    Be16(&s, r.level);
    Be32(&s, r.time);
    Be16(&s, static_cast<uint32_t>(r.prog.size()));
    Be16(&s, static_cast<uint32_t>(r.user.size()));
    Be32(&s, r.id);
    for (const std::string *a : {&r.a1, &r.a2, &r.a3, &r.a4}) {
        Be16(&s, static_cast<uint32_t>(a->size()));
    }
    s += r.prog + r.user + r.a1 + r.a2 + r.a3 + r.a4;
    return s;
}

inline std::string Header(uint32_t start, uint32_t end)
{
    std::string s("ORVA", 4);
    s.append(4, '\0');
    Be32(&s, start);
    Be32(&s, end);
    return s;
}

inline const std::string kMarker("\0\0", 2);

// The event whose sentence is argument 1 alone ("@1").
constexpr uint32_t kSentenceId = 0x11800603;

// A record of exactly 100 bytes laid by hand (prog "prog", user "alice") of
// that event, argument 1 the tag padded with 'p'.
inline std::string Rec100(const std::string &tag)
{
    std::string a = tag + "-";
    a.resize(100 - 33, 'p');
    return RecordBytes({.id = kSentenceId, .a1 = a});
}

// The sentences and level names of the fixture's languages.
inline void WriteEventsFiles()
{
    orvatest::WriteFile("/usr/orva/orvasdk/texts/enu/events",
                        "[11000000]\n"
                        "11000000=Other\n"
                        "11000001=Information\n"
                        "11000002=Warning\n"
                        "11000003=Error\n"
                        "[11800000]\n"
                        "11800602=Volume @1 created on @2\n"
                        "11800603=@1\n"
                        "[12A00000]\n"
                        "12A00003=@2 then @1\n"
                        "12A00004=@1 and @1\n"
                        "12A00005=@1 and @2\n"
                        "[0]\n"
                        "0=Event zero\n"
                        "[FFF00000]\n"
                        "FFFFFFFF=All bits\n");
    orvatest::WriteFile("/usr/orva/orvasdk/texts/deu/events",
                        "[11000000]\n"
                        "11000001=Info\n"
                        "11000002=Warnungen1\xC3\x9Fx\n"
                        "[11800000]\n"
                        "11800602=Volume @1 auf @2 angelegt\n");
}

// Local times of the expected lines are in a zone other than UTC.
inline void PinZone()
{
    setenv("TZ", "JST-9", 1);
    tzset();
}

inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The last field (the sentence) of each exported line.
inline std::vector<std::string> Sentences(const std::string &text)
{
    std::vector<std::string> out;
    for (const std::string &line : Lines(text)) {
        out.push_back(line.substr(line.rfind('\t') + 1));
    }
    return out;
}

}  // namespace logtest

#endif

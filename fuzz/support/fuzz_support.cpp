/*
 * Guards, file helpers and the input splitter that the fuzz targets build on. A failed write or
 * scratch folder ends the process, while an unreadable file just reads as empty. Text and Rest
 * move one shared cursor, so call order decides which bytes each piece gets.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace orvafuzz {

void RequireRoot()
{
    const char *szRoot = getenv("ORVA_SANDBOX");
    struct stat st;
    // Both marks are required: the variable set to exactly "1" and a real "/.sandbox" directory.
    if (szRoot == nullptr || strcmp(szRoot, "1") != 0 || stat("/.sandbox", &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "this fuzz target writes fixed system paths: run it inside orva-sandbox\n");
        _exit(2);
    }
    unlink("/dev/log");
}

void MakePrivateSettingsDir()
{
    // Parents come first; results are ignored, so existing folders keep their mode.
    mkdir("/usr", 0755);
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    mkdir("/usr/orva/etc/private", 0700);
}

void WriteWhole(const std::string &path, const void *pData, size_t cb)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(path.c_str());
        abort();
    }
    const char *p = static_cast<const char *>(pData);
    // A write may take fewer bytes than asked: 4 of 10 leaves 6 to go from p + 4.
    while (cb > 0) {
        ssize_t n = write(fd, p, cb);
        if (n <= 0) {
            perror(path.c_str());
            abort();
        }
        p += n;
        cb -= static_cast<size_t>(n);
    }
    close(fd);
}

std::string ReadWhole(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

const std::string &ScratchDir()
{
    static std::string s_dir = [] {
        // mkdtemp fills in the X's, so this must be a writable array.
        char szDir[] = "/tmp/orva-fuzz.XXXXXX";
        if (mkdtemp(szDir) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        return std::string(szDir);
    }();
    return s_dir;
}

std::string Input::Text(char cEnd)
{
    std::string s;
    while (m_cb > 0) {
        char c = static_cast<char>(*m_p++);
        m_cb--;
        // Tested before the NUL filter, so '\0' can be the end mark: "a\0b\n" gives "a" then, but
        // "ab" with '\n'.
        if (c == cEnd) {
            break;
        }
        if (c != '\0') {
            s += c;
        }
    }
    return s;
}

std::string Input::Rest()
{
    std::string s(reinterpret_cast<const char *>(m_p), m_cb);
    m_p += m_cb;
    m_cb = 0;
    return s;
}

}  // namespace orvafuzz

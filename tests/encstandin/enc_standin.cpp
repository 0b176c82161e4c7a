// Stand-in wrapping tools of the share key files, one program chosen by its
// name: "ecryptfs-wrap-passphrase", "-unwrap-", "-rewrap-". A reversible
// format keyed on the wrapping passphrase: 16 check bytes, then the text
// padded with NULs to 16 bytes, all mixed with a stream from the passphrase.
// A file "/.sandbox/encstandin/<name>.exit" makes it exit with that status
// and do nothing.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static std::string ReadAll(int fd)
{
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0) {
        s.append(buf, (size_t)n);
    }
    return s;
}

static uint64_t Fnv(const std::string &s, uint64_t seed)
{
    uint64_t h = 1469598103934665603ULL ^ seed;
    for (unsigned char c : s) {
        h = (h ^ c) * 1099511628211ULL;
    }
    return h;
}

static std::string Stream(const std::string &pass, size_t n)
{
    std::string out;
    for (uint64_t i = 0; out.size() < n; i++) {
        uint64_t v = Fnv(pass, i * 0x9E3779B97F4A7C15ULL + 1);
        out.append(reinterpret_cast<const char *>(&v), 8);
    }
    out.resize(n);
    return out;
}

static std::string Wrap(const std::string &text, const std::string &pass)
{
    std::string body = text;
    body.resize((text.size() / 16 + (text.size() % 16 ? 1 : 0)) * 16, '\0');
    if (body.empty()) {
        body.assign(16, '\0');
    }
    std::string check = Stream("check:" + pass, 16);
    std::string plain = check + body;
    std::string key = Stream(pass, plain.size());
    for (size_t i = 0; i < plain.size(); i++) {
        plain[i] = (char)(plain[i] ^ key[i]);
    }
    return plain;
}

static bool Unwrap(const std::string &file, const std::string &pass, std::string *pText)
{
    if (file.size() < 32 || file.size() % 16 != 0) {
        return false;
    }
    std::string key = Stream(pass, file.size());
    std::string plain = file;
    for (size_t i = 0; i < plain.size(); i++) {
        plain[i] = (char)(plain[i] ^ key[i]);
    }
    if (plain.compare(0, 16, Stream("check:" + pass, 16)) != 0) {
        return false;
    }
    *pText = plain.substr(16, strnlen(plain.data() + 16, plain.size() - 16));
    return true;
}

static bool WriteFile(const char *path, const std::string &data)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, data.data(), data.size()) == (ssize_t)data.size();
    return close(fd) == 0 && ok;
}

static std::string Line(const std::string &in, size_t idx)
{
    size_t start = 0;
    for (size_t i = 0; i < idx; i++) {
        start = in.find('\n', start);
        if (start == std::string::npos) {
            return "";
        }
        start++;
    }
    size_t end = in.find('\n', start);
    return in.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int main(int argc, char **argv)
{
    const char *name = strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0];
    std::string exitFile = std::string("/.sandbox/encstandin/") + name + ".exit";
    FILE *pf = fopen(exitFile.c_str(), "r");
    if (pf != NULL) {
        int code = 1;
        if (fscanf(pf, "%d", &code) != 1) {
            code = 1;
        }
        fclose(pf);
        return code;
    }
    if (argc != 2) {
        return 2;
    }
    std::string in = ReadAll(0);
    if (strstr(name, "unwrap") != NULL) {
        int fd = open(argv[1], O_RDONLY);
        if (fd < 0) {
            return 1;
        }
        std::string file = ReadAll(fd);
        close(fd);
        std::string text;
        if (!Unwrap(file, in, &text)) {
            return 1;
        }
        printf("Passphrase:\n%s\n", text.c_str());
        return 0;
    }
    if (strstr(name, "rewrap") != NULL) {
        int fd = open(argv[1], O_RDONLY);
        if (fd < 0) {
            return 1;
        }
        std::string file = ReadAll(fd);
        close(fd);
        std::string text;
        if (!Unwrap(file, Line(in, 0), &text)) {
            return 1;
        }
        return WriteFile(argv[1], Wrap(text, Line(in, 1))) ? 0 : 1;
    }
    if (strstr(name, "wrap") != NULL) {
        return WriteFile(argv[1], Wrap(Line(in, 0), Line(in, 1))) ? 0 : 1;
    }
    return 2;
}

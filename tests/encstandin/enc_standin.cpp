// Stand-ins of the share encryption tools, one program chosen by its name:
// - "ecryptfs-wrap-passphrase", "-unwrap-", "-rewrap-": a reversible format
//   keyed on the wrapping passphrase: 16 check bytes, then the text padded
//   with NULs to 16 bytes, all mixed with a stream from the passphrase;
// - "mount.ecryptfs" (data folder, share path, "-o", options): reads the
//   passphrase from the descriptor that the key option names, bind-mounts
//   the data folder on the share path; the first mount of a data folder
//   keeps its key, and a later one with another passphrase exits 1 (a wrong
//   mount key shows as it would on real data);
// - "umount" (path): detaches the mount there; a path that is no mount
//   point is fine.
// Every call is appended to "/.sandbox/encstandin/<name>.log": one line per
// call, its arguments and what it read on standard input, hex-encoded and
// separated by blanks (standard input last, after "--").
// A file "/.sandbox/encstandin/<name>.exit" makes it exit with that status
// and do nothing else.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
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

static std::string Hex(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

static void Record(const char *name, int argc, char **argv, const std::string &in)
{
    std::string line;
    for (int i = 0; i < argc; i++) {
        line += Hex(argv[i]) + " ";
    }
    line += "-- " + Hex(in) + "\n";
    int fd = open((std::string("/.sandbox/encstandin/") + name + ".log").c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!write(fd, line.data(), line.size());
        close(fd);
    }
}

// The value of "name=" in a comma-separated option text, or "".
static std::string Option(const std::string &opts, const std::string &name)
{
    size_t at = 0;
    while (at <= opts.size()) {
        size_t end = opts.find(',', at);
        std::string item = opts.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The key option nests its own fields after "key=passphrase:".
        size_t colon = item.find(':');
        std::string field = item.rfind("key=", 0) == 0 && colon != std::string::npos ? item.substr(colon + 1) : item;
        if (field.rfind(name + "=", 0) == 0) {
            return field.substr(name.size() + 1);
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return "";
}

static int Mount(int argc, char **argv, std::string *pIn)
{
    if (argc != 5 || strcmp(argv[3], "-o") != 0) {
        return 2;
    }
    std::string fd = Option(argv[4], "passphrase_passwd_fd");
    if (fd.empty()) {
        return 1;
    }
    *pIn = ReadAll(atoi(fd.c_str()));
    const std::string prefix = "passphrase_passwd=";
    if (pIn->rfind(prefix, 0) != 0) {
        return 1;
    }
    std::string pass = Line(pIn->substr(prefix.size()), 0);
    std::string keyFile = std::string("/.sandbox/encstandin/key") + argv[1];
    for (size_t i = strlen("/.sandbox/encstandin/key"); i < keyFile.size(); i++) {
        keyFile[i] = keyFile[i] == '/' ? '_' : keyFile[i];
    }
    char digest[32];
    snprintf(digest, sizeof(digest), "%016llx", (unsigned long long)Fnv(pass, 7));
    int kfd = open(keyFile.c_str(), O_RDONLY);
    if (kfd >= 0) {
        std::string kept = ReadAll(kfd);
        close(kfd);
        if (kept != digest) {
            return 1;  // the data folder was made with another key
        }
    } else if (!WriteFile(keyFile.c_str(), digest)) {
        return 1;
    }
    return mount(argv[1], argv[2], NULL, MS_BIND, NULL) == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    const char *name = strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0];
    std::string exitFile = std::string("/.sandbox/encstandin/") + name + ".exit";
    FILE *pf = fopen(exitFile.c_str(), "r");
    if (pf != NULL) {
        Record(name, argc, argv, "");
        int code = 1;
        if (fscanf(pf, "%d", &code) != 1) {
            code = 1;
        }
        fclose(pf);
        return code;
    }
    if (strcmp(name, "mount.ecryptfs") == 0) {
        std::string in;
        int rc = Mount(argc, argv, &in);
        Record(name, argc, argv, in);
        return rc;
    }
    if (strcmp(name, "umount") == 0) {
        Record(name, argc, argv, "");
        if (argc != 2) {
            return 2;
        }
        return umount2(argv[1], MNT_DETACH) == 0 || errno == EINVAL ? 0 : 1;
    }
    if (argc != 2) {
        return 2;
    }
    std::string in = ReadAll(0);
    Record(name, argc, argv, in);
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

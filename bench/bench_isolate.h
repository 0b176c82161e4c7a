// The benchmarks that touch fixed system paths run in a private mount
// namespace under a throwaway overlay of the whole root (changed into with
// chroot), with the host's /dev and /proc and a fresh "/tmp": nothing they
// write, "/etc.defaults" included, reaches the host (root needed).
#ifndef ORVA_BENCH_ISOLATE_H
#define ORVA_BENCH_ISOLATE_H

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace orvabench {

// szTag names the scratch folder; szUpperSize the tmpfs that holds the
// overlay's changes; szTmpSize the size of the fresh "/tmp".
inline bool Isolate(const char *szTag, const char *szUpperSize, const char *szTmpSize)
{
    std::string base = std::string("/dev/shm/orva-") + szTag + "-bench.XXXXXX";
    if (mkdtemp(base.data()) == nullptr || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", base.c_str(), "tmpfs", 0, (std::string("size=") + szUpperSize).c_str()) != 0) {
        return false;
    }
    const std::string upper = base + "/upper", work = base + "/work", root = base + "/root";
    for (const std::string &dir : {upper, work, root}) {
        if (mkdir(dir.c_str(), 0755) != 0) {
            return false;
        }
    }
    const std::string opts = "lowerdir=/,upperdir=" + upper + ",workdir=" + work;
    if (mount("overlay", root.c_str(), "overlay", 0, opts.c_str()) != 0 ||
        mount("/dev", (root + "/dev").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount("/proc", (root + "/proc").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount("tmpfs", (root + "/tmp").c_str(), "tmpfs", 0,
              (std::string("size=") + szTmpSize + ",mode=1777").c_str()) != 0) {
        return false;
    }
    return chdir(root.c_str()) == 0 && chroot(".") == 0 && chdir("/") == 0;
}

// A whole file of the fixture, with exactly this mode.
inline bool WriteAll(const std::string &path, const std::string &text, mode_t mode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    const bool fOk = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && fOk && fchmodat(AT_FDCWD, path.c_str(), mode, 0) == 0;
}

}  // namespace orvabench

#endif

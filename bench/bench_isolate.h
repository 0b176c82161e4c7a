// The benchmarks that touch fixed system paths run in a private mount
// namespace: throwaway overlays on the given folders and, when asked, a fresh
// "/tmp", all gone with the process (root needed).
#ifndef ORVA_BENCH_ISOLATE_H
#define ORVA_BENCH_ISOLATE_H

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

namespace orvabench {

// szTag names the scratch folder; szUpperSize the tmpfs that holds the
// overlays' changes; szTmpSize, when not null, the size of a fresh "/tmp".
inline bool Isolate(const char *szTag, std::initializer_list<const char *> dirs, const char *szUpperSize,
                    const char *szTmpSize)
{
    std::string tmpl = std::string("/dev/shm/orva-") + szTag + "-bench.XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", tmpl.c_str(), "tmpfs", 0, (std::string("size=") + szUpperSize).c_str()) != 0) {
        return false;
    }
    for (const char *szDir : dirs) {
        const std::string base = tmpl + szDir;
        const std::string upper = base + "-upper";
        const std::string work = base + "-work";
        if (mkdir(upper.c_str(), 0755) != 0 || mkdir(work.c_str(), 0755) != 0) {
            return false;
        }
        const std::string opts = std::string("lowerdir=") + szDir + ",upperdir=" + upper + ",workdir=" + work;
        if (mount("overlay", szDir, "overlay", 0, opts.c_str()) != 0) {
            return false;
        }
    }
    umount2(tmpl.c_str(), MNT_DETACH);
    rmdir(tmpl.c_str());
    return szTmpSize == nullptr ||
           mount("tmpfs", "/tmp", "tmpfs", 0, (std::string("size=") + szTmpSize + ",mode=1777").c_str()) == 0;
}

}  // namespace orvabench

#endif

// Runs a fuzz target once on every file of the folders given (a missing
// folder is skipped): the seed corpus and the kept reproducers, as a test.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *pArgc, char ***pArgv);

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    size_t nRun = 0;
    for (int i = 1; i < argc; i++) {
        DIR *pDir = opendir(argv[i]);
        if (pDir == nullptr) {
            continue;
        }
        std::vector<std::string> files;
        while (struct dirent *pEnt = readdir(pDir)) {
            std::string path = std::string(argv[i]) + "/" + pEnt->d_name;
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                files.push_back(path);
            }
        }
        closedir(pDir);
        std::sort(files.begin(), files.end());
        for (const std::string &path : files) {
            std::ifstream in(path, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
            // A copy of exactly the input's size, so reads past it are caught.
            std::vector<uint8_t> data(bytes.begin(), bytes.end());
            static uint8_t s_empty;
            uint8_t *p = data.empty() ? &s_empty : data.data();
            LLVMFuzzerTestOneInput(p, data.size());
            nRun++;
        }
    }
    if (nRun == 0) {
        fprintf(stderr, "no input found\n");
        return 1;
    }
    printf("%zu inputs replayed\n", nRun);
    return 0;
}

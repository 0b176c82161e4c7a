// Shared pieces of the copy tests: volumes, options and recording callbacks.
#ifndef ORVA_TEST_COPY_UTIL_H
#define ORVA_TEST_COPY_UTIL_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "orva/copy.h"

namespace copytest {

// Fresh tmpfs volumes "/volume1" and "/volume2" (size options: "size=...").
void TwoVolumes(const std::string &opts2 = "");

ORVACOPYOPT Opts();

// What the callbacks saw in this test.
struct Seen {
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<std::pair<std::string, uint32_t>> errors;
    unsigned cancelCalls = 0;
    unsigned cancelAt = 0;     // the call that answers 1 (once); 0: never
    bool cancelAlways = false; // every call from cancelAt on answers 1
};
Seen &Calls();
void Progress(uint64_t cbDone, uint64_t cbAll);
void Error(const char *szPath, uint32_t err);
int Cancel();
// All callbacks set.
ORVACOPYOPT RecordingOpts();

// A file of cb pseudo-random bytes (seeded).
std::string Bytes(size_t cb, unsigned seed = 1);
// A sparse file of the size with a few bytes at its start and end.
void SparseFile(const std::string &path, uint64_t cb);

}  // namespace copytest

#endif

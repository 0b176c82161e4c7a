// A layer table of three recording rows (the real types and names, bottom
// first: FCACHE, HA, SNAPSHOT_ORG) linked in place of the library's. Each
// operation logs "<row> <op> <device>" and answers as the test sets.
#ifndef ORVA_TEST_RECORDING_TABLE_H
#define ORVA_TEST_RECORDING_TABLE_H

#include <map>
#include <string>
#include <vector>

// The library declares the table const; this one is writable so that a
// test can empty a slot (the symbol is the same).
#define g_rgVSpaceLayerImpl g_rgVSpaceLayerImpl_library_declaration
#include "orva/storage.h"
#undef g_rgVSpaceLayerImpl
extern "C" VSPACE_LAYER_IMPLEMENT g_rgVSpaceLayerImpl[];

namespace rectable {

struct Answers {
    std::map<std::string, int> result;       // "<row> <op>" -> result (default 0)
    std::map<std::string, std::string> out;  // "<row> <op>" -> device given (default "/dev/<row>-<op>")
    std::map<std::string, int> supported;    // row -> supported (default 1)
    std::map<std::string, int> canDo;        // row -> can do (default 1)
    std::map<std::string, bool> empty;       // "<row> <op>": slot left empty
};

extern std::vector<std::string> g_log;
extern Answers g_answers;

// Applies the empty slots of g_answers to the table (call after setting them).
void ApplyEmptySlots();

}  // namespace rectable

#endif

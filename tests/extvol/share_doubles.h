// Test doubles of the share look-ups the external-disk code calls: each test
// sets the answers and reads back what was asked. Linked only into this
// test program.
#ifndef ORVA_TEST_SHARE_DOUBLES_H
#define ORVA_TEST_SHARE_DOUBLES_H

#include <string>
#include <vector>

namespace sharedouble {

struct Share {
    std::string name;
    std::string path;
};

// ORVAShareMapGet's answer for a key (others: 0, no record).
void SetMapAnswer(const std::string &key, int result, const Share &share = {});
std::vector<std::string> MapKeysAsked();

// The shares ORVAShareEnum lists (in this order) and ORVAShareGet reads;
// ORVAShareGet of a name in failing answers -1 with 0x1400.
void SetShares(const std::vector<Share> &shares, const std::vector<std::string> &failing = {});
std::vector<int> EnumMasksAsked();

// Records handed out and not yet freed.
int LiveRecords();

}  // namespace sharedouble

#endif

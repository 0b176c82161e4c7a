#include "disk_internal.h"

namespace {
constexpr size_t kModelOffset = 54;
constexpr int kModelWords = 20;
}  // namespace

void ORVADiskIModelFromIdentify(const unsigned char *pIdentify, char *szModel, size_t cbModel)
{
    if (cbModel == 0) {
        return;
    }
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < cbModel) {
            szModel[n++] = c;
        }
    };
    const unsigned char *pWords = pIdentify + kModelOffset;
    auto first = [&](int i) { return static_cast<char>(pWords[2 * i + 1]); };
    auto second = [&](int i) { return static_cast<char>(pWords[2 * i]); };

    // Leading padding: blank pairs are skipped; a word ending in a blank ends
    // the padding, giving at most its first character.
    int i = 0;
    for (; i < kModelWords; i++) {
        if (second(i) != ' ') {
            break;
        }
        if (first(i) == ' ') {
            continue;
        }
        if (first(i) != '\0') {
            put(first(i));
        }
        i++;
        break;
    }
    // The text, up to a zero word or a word that begins with a blank.
    for (; i < kModelWords; i++) {
        if ((first(i) == '\0' && second(i) == '\0') || first(i) == ' ') {
            break;
        }
        put(first(i));
        put(second(i));
    }
    szModel[n] = '\0';
}

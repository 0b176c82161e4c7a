#include "smart_internal.h"

// Most significant byte first: a digit n is raw byte n, "r" the reserved
// byte, "w" the worst and "v" the current value.
const SmartRawFormat g_rgSmartRawFormats[] = {
    {"msec24hour32", "r543210"},
    {"raw64", "543210wv"},
    {"hex64", "543210wv"},
    {nullptr, "543210"},
};

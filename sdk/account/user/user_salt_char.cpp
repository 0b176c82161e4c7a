#include "user_internal.h"

char ORVAUserSaltChar(long long n)
{
    static const char s_rgAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz./";
    // On the absolute value, taken in a width where it cannot overflow.
    const unsigned long long magnitude = n < 0 ? 0ull - static_cast<unsigned long long>(n)
                                               : static_cast<unsigned long long>(n);
    return s_rgAlphabet[magnitude % 64];
}

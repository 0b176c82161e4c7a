/* The password scrambler and the LM and NT password hashes. */
#ifndef ORVA_CRYPT_H
#define ORVA_CRYPT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif

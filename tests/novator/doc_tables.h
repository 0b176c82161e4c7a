// The configuration and migration tables as documented, typed from the
// document: the build, step name and event of every row, in order.
#ifndef NOVATOR_TEST_DOC_TABLES_H
#define NOVATOR_TEST_DOC_TABLES_H

#include <stddef.h>

namespace novatortest {

struct DocRow {
    unsigned build;
    const char *szStep;
    unsigned event;
};

inline constexpr size_t kDocConfigRows = 78;
inline constexpr size_t kDocMigrationRows = 5;
extern const DocRow kDocConfig[kDocConfigRows];
extern const DocRow kDocMigration[kDocMigrationRows];

}  // namespace novatortest

#endif

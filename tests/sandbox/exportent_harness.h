// The stand-in export-table library (tests/exportent): laid at
// "/lib/libexportent.so" and its journal of loads, releases and calls read
// back.
#ifndef ORVA_TEST_EXPORTENT_HARNESS_H
#define ORVA_TEST_EXPORTENT_HARNESS_H

#include <string>
#include <vector>

namespace orvatest {

enum ExportLibBuild { kExportLibWhole, kExportLibWithoutEnd };

// Copies the chosen build to "/lib/libexportent.so".
void InstallExportLib(ExportLibBuild build = kExportLibWhole);

struct ExportLibJournal {
    int loads = 0;
    int unloads = 0;
    int ends = 0;
    std::vector<std::string> sets;  // "<mode> <table>" of each setexportent
};
ExportLibJournal ReadExportLibJournal();

// Whether the library is mapped into this process now ("/lib" may be a link).
bool ExportLibMapped();

}  // namespace orvatest

#endif

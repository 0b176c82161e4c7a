// demo_settings: the demo's settings of an older installed build, inside an
// appliance root (orva-sandbox). They are laid by the fixture of the
// configuration upgrade's tests, so the demo shows the files those tests
// check.
//
//   demo_settings lay BUILD -- PROGRAM [ARG...]
//       lays the settings files as build BUILD left them (the old form of
//       every file that a row of the configuration table from BUILD on
//       converts, the converted form of the others) with the stand-ins their
//       rows use, then runs PROGRAM in the private network those settings
//       name (its cards live there)
//   demo_settings secrets-absent FILE
//       0 when no secret the settings hold (plain or stored) appears in
//       FILE, else 1; the secrets themselves are never printed
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "old_build_fixture.h"
#include "sandbox/harness.h"

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "secrets-absent") == 0) {
        const std::string text = orvatest::ReadFile(argv[2]);
        for (const std::string &secret : novatortest::OldBuildSecrets()) {
            if (!secret.empty() && text.find(secret) != std::string::npos) {
                fprintf(stderr, "demo_settings: a secret of the settings is in %s\n", argv[2]);
                return 1;
            }
        }
        return 0;
    }
    if (argc < 5 || strcmp(argv[1], "lay") != 0 || strcmp(argv[3], "--") != 0) {
        fprintf(stderr, "usage: demo_settings lay BUILD -- PROGRAM [ARG...]\n"
                        "       demo_settings secrets-absent FILE\n");
        return 2;
    }
    char *pEnd = nullptr;
    const unsigned long build = strtoul(argv[2], &pEnd, 10);
    if (*argv[2] < '0' || *argv[2] > '9' || *pEnd != '\0' || build == 0 || build > 0xFFFFFFFFul) {
        fprintf(stderr, "demo_settings: bad build [%s]\n", argv[2]);
        return 2;
    }
    novatortest::LayOldBuildSettings(static_cast<uint32_t>(build));
    // The fixture's checks report outside any test case.
    if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) {
        fprintf(stderr, "demo_settings: the settings of build %lu could not be laid\n", build);
        return 1;
    }
    fflush(nullptr);
    execv(argv[4], argv + 4);
    perror(argv[4]);
    return 127;
}

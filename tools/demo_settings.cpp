// demo_settings: the demo's settings of an older installed build, inside an
// appliance root (orva-sandbox). They are laid by the fixtures of the
// configuration steps' tests, so the demo shows the files those tests check.
//
//   demo_settings lay BUILD   lays the settings files as build BUILD left
//                             them: the old form of every file that a row of
//                             the configuration table from BUILD on
//                             converts, the converted form of the others
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "step_passes.h"

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "lay") == 0) {
        char *pEnd = nullptr;
        const unsigned long build = strtoul(argv[2], &pEnd, 10);
        if (*argv[2] == '\0' || *pEnd != '\0' || build == 0 || build > 0xFFFFFFFFul) {
            fprintf(stderr, "demo_settings: bad build [%s]\n", argv[2]);
            return 2;
        }
        novatortest::LayApplianceSettings();
        return 0;
    }
    fprintf(stderr, "usage: demo_settings lay BUILD\n");
    return 2;
}

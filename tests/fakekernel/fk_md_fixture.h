/* The fixture of one stand-in md node, "/.sandbox/fkmd/<name>" for
 * "/dev/<name>": laid by the tests' RAID harness, read by fk_md.cpp. */
#ifndef FK_MD_FIXTURE_H
#define FK_MD_FIXTURE_H

#include <stdint.h>
#include <linux/raid/md_u.h>

#define FK_MD_DIR "/.sandbox/fkmd/"
#define FK_MD_MAGIC 0x464b4d44u /* "FKMD" */

struct FkMdFixture {
    uint32_t magic;
    uint32_t major;      /* what fstat reports for the node */
    uint32_t minor;
    int32_t infoErr;     /* GET_ARRAY_INFO: 0 answers info, else this errno (ENODEV: no array) */
    int32_t sizeErr;     /* BLKGETSIZE64: 0 answers cbSize, else this errno */
    uint32_t reserved;
    uint64_t cbSize;
    mdu_array_info_t info;
};

#endif

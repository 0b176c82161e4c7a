// Test helpers for the stand-in flash, the board-control device, the private
// system calls and the kernel files of an appliance root.
//
// The partitions are the regular files "/dev/mtd0" ... "/dev/mtd7"; the
// stand-in kernel (tests/fakekernel/fk_mtd.cpp) serves the MTD requests on
// them, keeps writes NOR-like (a write stores old AND new, so only an erased
// region takes new data) in this and every child process (write, pwrite,
// writev, copy_file_range; stdio writes reach the file inside libc and are
// plain), refuses writes and erases on a locked partition with EROFS, and
// never truncates a partition on open. Lay the flash out before starting
// programs that use it.
#ifndef ORVA_TEST_FLASH_HARNESS_H
#define ORVA_TEST_FLASH_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "../fakekernel/fk_flash_state.h"

namespace orvatest {

// ---- flash ---------------------------------------------------------------
struct FlashPartition {
    uint32_t size;         // bytes of the partition
    std::string data;      // its first bytes; the rest is erased (0xFF)
    uint32_t flashBase;    // where it lies in the flash
    bool locked = false;
};
// Replaces "/dev/mtd0" ... with the given partitions (index = number) and
// sets the erase-block size.
void FlashLayout(const std::vector<FlashPartition> &parts, uint32_t eraseSize = 0x10000);

// Lays out the single-device flash: "/dev/mtd0" ... as the partitions its
// driver made, of the given unit counts (FK_MSYS_UNIT bytes each) and first
// bytes, back to back; the driver's data length of each is its data's length.
struct MsysPartition {
    uint32_t units;
    std::string data;
};
void MsysFlashLayout(const std::vector<MsysPartition> &parts);
// The partitions' unit counts as the driver holds them.
std::vector<uint32_t> MsysUnits();

// One flash-directory record (stored big-endian in 256 bytes).
struct FisRecord {
    std::string name;      // up to 15 characters (16 are stored unterminated)
    uint32_t flashBase = 0;
    uint32_t memBase = 0;
    uint32_t size = 0;
    uint32_t entry = 0;
    uint32_t dataLen = 0;
};
bool operator==(const FisRecord &a, const FisRecord &b);
std::ostream &operator<<(std::ostream &os, const FisRecord &r);
// The bytes of a directory of these records (no end marker: the erased
// flash after it is one).
std::string FisDirectory(const std::vector<FisRecord> &records);
// The records of a directory image, up to the first record beginning with
// 0xFF (or the end).
std::vector<FisRecord> ParseFisDirectory(const std::string &bytes);
std::vector<FisRecord> ReadFisDirectory(const std::string &device);

// One image of a whole flash: a partition and its directory record.
struct FlashImage {
    std::string name;
    uint32_t size;
    std::string data;      // the image; its length is the record's data length
};
// Lays the images out as "/dev/mtd0" ... in order, back to back from flash
// base 0, and writes the directory of all of them into the partition named
// "FIS Directory" (which must be among them). Returns the records.
std::vector<FisRecord> FlashLayoutImages(const std::vector<FlashImage> &images, uint32_t eraseSize = 0x10000);

std::string FlashDevice(int mtd);   // "/dev/mtd<n>"
std::string ReadFlash(int mtd);     // the partition's bytes
FkFlashState *FlashState();         // the live state (created on first use)
bool FlashLocked(int mtd);
uint32_t FlashBase(int mtd);

// ---- private system calls -------------------------------------------------
// The errno that 402, 403 or 405 answers (0: success). Until set, each
// answers ENOSYS, as a kernel without it.
void SysCallAnswer(long n, int err);
std::vector<FkSysCall> SysCalls();

// ---- "/dev/orvabios" ------------------------------------------------------
// Creates the board-control device; requests without an answer answer 0.
void BiosDevice();
// The answer word (or, with err, the errno) of the auto power-on request.
void BiosAnswer(uint32_t request, uint32_t answer, int err = 0);
unsigned BiosCalls();
uint32_t BiosLastRequest();
// The capability word (or, with err, the errno) of the capability request,
// and the number of those requests served.
void BiosCapability(uint32_t value, int err = 0);
unsigned BiosCapabilityCalls();

// ---- kernel files -----------------------------------------------------------
// Provides "/proc/sys/kernel/<name>" with the content: the first call hides
// the kernel's folder under an empty tmpfs of this root.
void KernelFile(const std::string &name, const std::string &content);

}  // namespace orvatest

#endif

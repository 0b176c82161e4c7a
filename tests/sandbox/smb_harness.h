// The appliance kernel's SMB attributes, fcntl 16 and file-system types in
// the stand-in kernel (fakekernel/fk_smbbits.cpp). The first call of any of
// these turns them on for every process of the root: from then on the word
// after the access time of every stat result holds the file's SMB bits (0
// for a file without any).
#ifndef ORVA_TEST_SMB_HARNESS_H
#define ORVA_TEST_SMB_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "fakekernel/fk_smb_state.h"

namespace orvatest {

void SmbKernelOn();
// Sets the bits (0x2 archive, 0x4 hidden, 0x8 system) of the file at path
// (the link itself when path is a link).
void SmbBitsSet(const std::string &path, uint32_t bits);
// The bits the stand-in holds for the file at path (not following a link).
uint32_t SmbBitsOf(const std::string &path);
// The fourth time stamp of the file at path (the word after the change
// time; call 402 sets it too, once SysCallAnswer(402, 0) lets it through).
void SmbTime4Set(const std::string &path, uint32_t stamp);
uint32_t SmbTime4Of(const std::string &path);
// The errno fcntl 16 answers from now on (0: success, setting 0x2).
void SmbArchiveAnswer(int err);
// The errno fcntl command cmd (15, 16, ...) answers from now on (0: success).
void SmbFcntlAnswer(int cmd, int err);
// The fcntl requests served (15, 16, 17, 18), in order.
std::vector<FkSmbCall> SmbCalls();
// statfs and fstatfs of every file on the device of mountPoint answer magic
// (0x4D44: FAT).
void FsTypeMagic(const std::string &mountPoint, uint64_t magic);

}  // namespace orvatest

#endif

// Private pieces of the virtual-space layer module.
#ifndef ORVA_VSPACE_INTERNAL_H
#define ORVA_VSPACE_INTERNAL_H

#include <stdio.h>

#include <functional>
#include <optional>
#include <string_view>

#include "orva/vspace.h"

namespace orva::vspace {

// Bytes of the hashes and lists made for one status line.
constexpr int kHashSize = 1024;

// The value of a status line: after its first "=", without the opening
// quote, a trailing "\n", then "\r", then one closing quote. Every reader
// of status lines takes values through here, so a last line without line
// feed and a CRLF line read like any other. No value without "=".
std::optional<std::string_view> LineValue(std::string_view line);

// Frees an entry list (null allowed).
void EntryListFree(VSPACE_LAYER_ENTRY *pList);

// Copies a text into a caller's buffer: 0, or -1 with 0x0100 when it does
// not fit (the buffer then holds "").
int CopyOut(const char *szText, char *szOut, int cbOut);

// Opens the status file, only root's own (OLIBCFileOwnOpen), for a scan or
// for writing: the stream, or null with errno.
FILE *StatusOpen(const char *szFile, const char *szMode);

// 0 when the status file under its fixed "/tmp" name is root's own (made
// 0644 when missing with flags O_CREAT), before it is rewritten or copied;
// -1 with errno (ENOENT: missing) otherwise, a refusal logged.
int StatusFileCheck(int flags);

// Walks the status file's entries under its lock, each parsed into
// *ppshHash (reset first), until onEntry gives a result. That result; -1
// when the file cannot be opened (the scan error) or an entry not parsed;
// nothing when every entry was passed over.
std::optional<int> WalkEntries(OLIBSZHASH **ppshHash, const std::function<std::optional<int>(OLIBSZHASH *)> &onEntry);

}  // namespace orva::vspace

#endif

// ---- layer operations ----------------------------------------------------
namespace orva::vspace {

// The number of rows of the table, and the index of a type's row (-1: none).
int RowCount();
int RowIndex(uint32_t type);
// Copies a text into a caller's buffer of cbOut bytes (cut to fit); nothing
// for a null buffer or cbOut below 1.
void CopyCut(const char *szText, char *szOut, int cbOut);

// The operations of the snapshot-origin row.
int SnapOrgCreate(const VSPACE_LAYER_INPUT *pInput, char *szOut);
int SnapOrgRemove(const VSPACE_LAYER_INPUT *pInput);
int SnapOrgOnlineResize(const VSPACE_RESIZE_INPUT *pInput);
int SnapOrgAliveCheck(const VSPACE_LAYER_INPUT *pInput, int *pfAlive);
int SnapOrgInit(int mode);
int SnapOrgCanDo(const VSPACE_CAN_DO_INPUT *pInput);
int SnapOrgSupported(void);
int SnapOrgConfigSearch(const VSPACE_CONF_SEARCH *pSearch, void **ppConfig);
void *SnapOrgConfigGet(void);
void SnapOrgConfigFree(void *pConfigSet);

// What a top-layer change does once the layers above are down: with the
// space's uuid, the device the layer stands on and the parsed status line,
// it records the change in *ppshHash and names in szDevice (cbDevice bytes)
// the device the layers above go back on. 0, or -1.
using TopLayerStep = std::function<int(char *szUuid, const char *szLayer, OLIBSZHASH **ppshHash, char *szDevice,
                                       int cbDevice)>;

// Creates (fDelete 0) or deletes (1) a space's layer of `type`: checks that
// it can be done, takes the layers above down, runs step, and puts them back
// on the device step names, whether it worked or not. 0, or -1 with the error
// set. Logs and errors name the caller's source szSrc and line.
int TopLayerChange(ORVASPACEINFO *pSpace, int type, int fDelete, const TopLayerStep &step, char *szOut, int cbOut,
                   const char *szSrc, int line);

}  // namespace orva::vspace

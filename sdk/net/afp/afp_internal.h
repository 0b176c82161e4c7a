// Shared pieces of the AFP settings.
#ifndef ORVA_AFP_INTERNAL_H
#define ORVA_AFP_INTERNAL_H

namespace orva::afp {

// Runs pfnChange(pArg) under the settings file's lock, taken as its other
// writers take it (exclusive, 5 s), from the read of the Time Machine share
// to its last write: another writer's change of the share landing between
// would otherwise be undone by keys written from the old read. The nested
// takes of the key setter are counted. pfnChange's result, or -1 when the
// lock cannot be had (0x0400, nothing read or written) or given back.
int InfoLocked(int (*pfnChange)(void *), void *pArg);

}  // namespace orva::afp

#endif

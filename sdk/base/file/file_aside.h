// The private folder a checked removal takes entries into, and what it
// proved of files with more than one name, kept across the removals of one
// call (OLIBFILEASIDE's state).
#ifndef ORVA_FILE_ASIDE_H
#define ORVA_FILE_ASIDE_H

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

namespace orva::file {

struct Aside {
    int fdPlace = -1;  // the folder holding the private one
    int fdPriv = -1;   // root's private folder, on fdPlace's file system
    dev_t dev = 0;     // that file system
    ino_t inoPriv = 0;
    std::string privName;  // its name in fdPlace
    bool fKeep = false;    // something that is not root's to remove stays in it
    bool fBeside = false;  // made in the entry's own folder: ended after that one removal
    // A file with several names, one of them removed here: the change time
    // of the state proven (as the copy read it) and the one that removal
    // left, so that its other names, read before, still prove unchanged.
    struct Proven {
        dev_t dev;
        ino_t ino;
        struct timespec ctimRead;
        struct timespec ctimNow;
    };
    std::vector<Proven> proven;

    // The private folder for an entry in the folder fdDir (on dev): made on
    // first use at the top of that mount ("@tmp" there when it is root's
    // own), or with fBeside in fdDir itself. Its descriptor, or -1.
    int Priv(int fdDir, dev_t devDir, bool fBeside);
    // Removes the private folder when nothing stays in it. 0, or -1.
    int End();
};

}  // namespace orva::file

#endif

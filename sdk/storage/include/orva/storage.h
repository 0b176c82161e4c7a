/* The storage library: every public declaration, one header per module. */
#ifndef ORVA_STORAGE_H
#define ORVA_STORAGE_H

#include "orva/base.h"
#include "orva/mtd.h"
#include "orva/model.h"
#include "orva/power.h"
#include "orva/volume.h"
#include "orva/disk.h"
#include "orva/external.h"
#include "orva/space.h"
#include "orva/iscsi.h"
#include "orva/lvm.h"
#include "orva/smart.h"
#include "orva/raid.h"
#include "orva/usb.h"
#include "orva/vspace.h"
#include "orva/flashcache.h"
#include "orva/ha.h"
#include "orva/space_delete.h"

#endif

/*
 * Maps destType, as index, to its stored name; reordering entries changes the meaning of destType.
 */
#include "bkpconf_internal.h"

const char *const g_rgszLocalBkpDestType[5] = {"internal", "usb", "esata", "usbbkp", "esatabkp"};

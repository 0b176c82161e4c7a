// Private helpers shared by the rooms of configuration steps.
#ifndef NOVATOR_LIB_COMMON_INTERNAL_H
#define NOVATOR_LIB_COMMON_INTERNAL_H

// The error record's code, file and line for a "[0x%04X %s:%d]" format.
#define UPDT_ERR_ARGS OLIBCErrGet(), (OLIBCErrGetFile() != nullptr ? OLIBCErrGetFile() : ""), OLIBCErrGetLine()

#endif

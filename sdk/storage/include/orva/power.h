/* Power schedule and board-control device. */
#ifndef ORVA_POWER_H
#define ORVA_POWER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One schedule entry; written packed into one decimal number per line of
 * "/etc/power_sched.conf", keeping the low 1, 7, 5 and 6 bits. */
typedef struct {
    uint8_t enabled;  /* 1 when the entry is active */
    uint8_t days;     /* one bit per weekday, bit 0 for the first of the seven */
    uint8_t hour;     /* 0 to 23 */
    uint8_t minute;   /* 0 to 59 */
} POWER_SCHED_ENTRY;

#define ORVA_POWER_SCHED_ON  0  /* section "Power On schedule" */
#define ORVA_POWER_SCHED_OFF 1  /* section "Power Off schedule" */
/* At most this many entries of the other section are kept by a set. */
#define ORVA_POWER_SCHED_KEEP_MAX 100

/* Reads up to cMax entries of section iSection (0 power-on, 1 power-off)
 * into rgEntries: their number, or -1 when the file cannot be opened, has
 * no such section, or iSection is neither 0 nor 1. */
int ORVAPowerScheduleGet(int iSection, int cMax, POWER_SCHED_ENTRY *rgEntries);

/* Replaces section iSection (0 power-on, other values power-off) with the
 * cEntries entries, keeping the other section as the file holds it (at most
 * ORVA_POWER_SCHED_KEEP_MAX entries of it). The new file replaces the old
 * one whole, or not at all. The number of entries now in both sections, or
 * -1. */
int ORVAPowerScheduleSet(int iSection, int cEntries, const POWER_SCHED_ENTRY *rgEntries);

/* 1 when the board can switch itself on by schedule, else 0. */
int ORVAPowerIsAutoOnSupported(void);

/* The answer word of the board's auto power-on request for the request
 * word; 0 for the request -1 or when the device cannot be asked. */
int ORVABiosAutoPowerOnGet(int request);

/* "/dev/orvabios" opened read-write (the caller closes it), or -1. */
int ORVABiosOpen(void);

/* Sends sig to the environment daemon of "/var/run/envmond.pid": 0, also
 * when it has no valid pid; -1 when the signal could not be sent. */
int ORVAEnvDaemonSignal(int sig);

#ifdef __cplusplus
}
#endif

#endif

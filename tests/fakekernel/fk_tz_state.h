/* The kernel's time zone (fk_tz.cpp): settimeofday never reaches the kernel.
 * Each call appends "<time passed 0/1> <minutes west> <dst>\n" to the record;
 * the answer is 0, or -1 with the errno written (as text) in the errno file. */
#ifndef FK_TZ_STATE_H
#define FK_TZ_STATE_H

#define FK_TZ_RECORD_PATH "/.sandbox/faketz.record"
#define FK_TZ_ERRNO_PATH  "/.sandbox/faketz.errno"

#endif

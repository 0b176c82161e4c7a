/*
 * Defines the table that the lock, unlock and folder check functions walk from the first entry
 * until a zero uBit. Array order, not bit value, decides which lock comes first: a mask with 0x840
 * takes lock_orvainfo (0x800) before lock_smb (0x40). The bits start at 0x10, above the operation
 * values 1, 2, 5 and 6 that share the mask.
 */
#include "lock_internal.h"

// Adjacent literals join, so name must be a string literal: "lock_pw" gives "/tmp/lock/lock_pw".
#define LOCK_ENTRY(name, bit) {nullptr, ORVA_LOCK_DIR name, bit, 0, 0}

// The order is the order in which every process takes several locks of one
// call, which keeps processes from deadlocking on each other.
OLIBLOCKENTRY g_rgLockTable[] = {
    LOCK_ENTRY("lock_orvainfo", 0x800u),
    LOCK_ENTRY("lock_pw", 0x10u),
    LOCK_ENTRY("lock_gr", 0x20u),
    LOCK_ENTRY("lock_rc", 0x80u),
    LOCK_ENTRY("lock_host", 0x100u),
    LOCK_ENTRY("lock_smb", 0x40u),
    LOCK_ENTRY("lock_exports", 0x200u),
    LOCK_ENTRY("lock_nw", 0x400u),
    LOCK_ENTRY("lock_apple", 0x1000u),
    LOCK_ENTRY("lock_snmp", 0x2000u),
    LOCK_ENTRY("lock_win", 0x4000u),
    LOCK_ENTRY("lock_tapebkp", 0x8000u),
    LOCK_ENTRY("lock_connect", 0x10000u),
    LOCK_ENTRY("lock_usbidmap", 0x20000u),
    LOCK_ENTRY("lock_duseruid", 0x40000u),
    LOCK_ENTRY("lock_dusergid", 0x80000u),
    LOCK_ENTRY("lock_fstab", 0x100000u),
    LOCK_ENTRY("lock_hotswap", 0x200000u),
    LOCK_ENTRY("lock_space", 0x400000u),
    LOCK_ENTRY("lock_ttys1", 0x800000u),
    LOCK_ENTRY("lock_srvmgr", 0x1000000u),
    LOCK_ENTRY("lock_orvamount", 0x2000000u),
    LOCK_ENTRY("lock_lunbkptask", 0x4000000u),
    LOCK_ENTRY("lock_lunbkp_env", 0x8000000u),
    LOCK_ENTRY("lock_pkg", 0x10000000u),
    LOCK_ENTRY("lock_ftp_currlog", 0x20000000u),
    LOCK_ENTRY("lock_sshd_refernce", 0x40000000u),
    LOCK_ENTRY("lock_sftp_currlog", 0x80000000u),
    {nullptr, nullptr, 0u, 0, 0},
};

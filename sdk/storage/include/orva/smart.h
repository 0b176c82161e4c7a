/* SMART data and device identity: switching a disk's SMART feature on,
 * reading its 512-byte values and thresholds blocks, its firmware revision
 * and serial number, its temperature attributes, and rendering attribute
 * raw values as text. All device traffic goes through a command interface
 * (one of four, picked per disk by SmartCommandInterfaceGet); failures are
 * logged at error priority and answered -1, the error record is not used. */
#ifndef ORVA_SMART_H
#define ORVA_SMART_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SMART_BLOCK_SIZE   512  /* values, thresholds, log and identify blocks */
#define SMART_ATTRIB_COUNT 30   /* attribute entries of a values block */
/* The text of an attribute raw value ("%lld" of 64 bits with a sign) needs
 * at most this many bytes. */
#define SMART_RAW_TEXT_MAX 21

/* Command numbers of a command interface. */
#define SMART_CMD_ENABLE              0   /* SMART ENABLE OPERATIONS; no data */
#define SMART_CMD_READ_VALUES         1   /* SMART READ DATA; 512 bytes in */
#define SMART_CMD_READ_THRESHOLDS     2   /* SMART READ THRESHOLDS; 512 bytes in */
#define SMART_CMD_READ_SELFTEST_LOG   3   /* SMART READ LOG of address 6; 512 bytes in */
#define SMART_CMD_CHECK_POWER_MODE    4   /* 1 byte in: 0xFF active or idle, 0x00 standby */
#define SMART_CMD_IDLE                5   /* standby timer in data byte 0 (vendor interface only) */
#define SMART_CMD_STANDBY_NOW         6   /* no data */
#define SMART_CMD_IDENTIFY            7   /* IDENTIFY DEVICE; 512 bytes in */
#define SMART_CMD_PIDENTIFY           8   /* IDENTIFY PACKET DEVICE; 512 bytes in */
#define SMART_CMD_PROBE               9   /* whether the pass-through exists; no data */
#define SMART_CMD_INQUIRY             10  /* SAS: SCSI INQUIRY; 512 bytes in */
#define SMART_CMD_INQUIRY_SERIAL      11  /* SAS: unit-serial-number page; 512 bytes in */
#define SMART_CMD_SAS_TEMPERATURE     15  /* SAS: temperature in byte 9; 512 bytes in */
#define SMART_CMD_MODE_SELECT         18  /* SAS: mode data out */
#define SMART_CMD_MODE_SENSE_CURRENT  19  /* SAS: mode data in */
#define SMART_CMD_MODE_SENSE_CHANGEABLE 20 /* SAS: mode data in */

/* A command interface: an open descriptor of the disk, a command number
 * and its data buffer; 0 on success, -1 on failure. */
typedef int (*SMARTCMDIF)(int fd, int command, unsigned char *pData);

#pragma pack(push, 1)
/* One attribute entry of the values block (12 bytes). */
typedef struct {
    uint8_t id;          /* 0: empty entry */
    uint16_t flags;
    uint8_t current;     /* normalised value */
    uint8_t worst;
    uint8_t raw[6];      /* least significant byte first */
    uint8_t reserved;
} SMARTATTRIB;

/* The SMART values block as the disk sends it (512 bytes). The words are
 * little-endian on the disk; SmartValuesRead swaps revision, offlineTime,
 * capability and every entry's flags on a big-endian host. */
typedef struct {
    uint16_t revision;
    SMARTATTRIB attribs[SMART_ATTRIB_COUNT];
    uint8_t reserved362[2];
    uint16_t offlineTime;  /* off-line collection time */
    uint8_t reserved366[2];
    uint16_t capability;   /* SMART capability word */
    uint8_t reserved370[141];
    uint8_t checksum;
} SMARTVALUES;
#pragma pack(pop)

/* The command interfaces: plain ATA through HDIO_DRIVE_CMD, SCSI-ATA
 * translation through SG_IO, the system-on-chip SATA driver's vendor
 * pass-through through SCSI_IOCTL_SEND_COMMAND, and SAS (every command
 * fails on this system). */
int ata_command_interface(int fd, int command, unsigned char *pData);
int sat_command_interface(int fd, int command, unsigned char *pData);
int marvell_command_interface(int fd, int command, unsigned char *pData);
int sas_command_interface(int fd, int command, unsigned char *pData);

/* The command interface of a disk, from its interface type. */
SMARTCMDIF SmartCommandInterfaceGet(const char *szDevPath);

/* Switches SMART on through an open descriptor of the disk. 0 or -1. */
int SmartEnable(const char *szDevPath, int fd);
/* Switches on informational-exception reporting of a SAS disk through the
 * given interface. 0 or -1. */
int ScsiSmartEnable(const char *szDevPath, int fd, SMARTCMDIF pfnCmd);

/* Firmware revision (cbFirm at least 9) and serial number (cbSerial at
 * least 21) of the disk. 0 or -1. */
int SmartFirmAndSerialRead(const char *szDevPath, char *szFirm, int cbFirm, char *szSerial, int cbSerial);
/* The same through an open descriptor and the given interface, from the
 * IDENTIFY data (ATA) or the INQUIRY pages (SAS). 0 or -1. */
int AtaSmartFirmAndSerialRead(SMARTCMDIF pfnCmd, const char *szDevPath, int fd, char *szFirm, int cbFirm,
                              char *szSerial, int cbSerial);
int SasSmartFirmAndSerialRead(SMARTCMDIF pfnCmd, const char *szDevPath, int fd, char *szFirm, int cbFirm,
                              char *szSerial, int cbSerial);

/* An identify string: the cb bytes with each byte pair swapped (at most 64
 * bytes), ended and trimmed of white space. Writes at most cb + 1 bytes. */
void SmartIdStringFormat(char *szOut, const unsigned char *pIn, int cb);
/* szIn without leading and trailing white space; szOut may be szIn. */
void SmartStrTrim(char *szOut, const char *szIn);
/* The byte sum of a 512-byte block modulo 256 (0 for a valid block). */
int SmartChecksum(const unsigned char *pBlock);
/* Swaps the two bytes at p. */
void SmartSwap2(void *p);
/* 1 on a big-endian host, else 0. */
int SmartIsBigEndian(void);

/* Opens the disk and reads its values block and, when pThresholds is not
 * NULL, its thresholds block; a disk with SMART off is switched on and
 * read again. 0 or -1. */
int SmartDataRead(const char *szDevPath, SMARTVALUES *pValues, unsigned char *pThresholds);
/* Reads through an open descriptor: the interface's result; -1 for SAS
 * and, for thresholds, a block whose byte sum is not 0. */
int SmartValuesRead(const char *szDevPath, int fd, SMARTVALUES *pValues);
int SmartThresholdsRead(const char *szDevPath, int fd, unsigned char *pThresholds);

/* Raw byte 0 of the first attribute 194 or 190; -1 without one. */
int SmartTemperature194Get(const SMARTVALUES *pValues);
int SmartTemperature190Get(const SMARTVALUES *pValues);

/* The raw value of an entry in the byte order of a format name:
 * "msec24hour32" reserved byte and raw bytes 5-0, "raw64" and "hex64" raw
 * bytes 5-0, worst and current value, others raw bytes 5-0. NULL entry: 0. */
uint64_t SmartAttribRawValueByFormat(const char *szFormat, const SMARTATTRIB *pAttr);
/* The raw value written into szOut (room for SMART_RAW_TEXT_MAX bytes):
 * attributes 190 and 194 give raw byte 0, others the 48-bit raw value
 * (default), or by format name and attribute id. NULL arguments: all bits
 * set. */
uint64_t SmartAttribRawValueDefaultParse(char *szOut, const SMARTATTRIB *pAttr);
uint64_t SmartAttribRawValueParse(char *szOut, const SMARTATTRIB *pAttr, const char *szFormat);

#ifdef __cplusplus
}
#endif

#endif

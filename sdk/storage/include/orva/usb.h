/* USB and eSATA devices attached to the unit, and the numbers of external
 * disks. The device tables ("/tmp/usbtab", "/tmp/satatab", "/tmp/cardreader",
 * the GUID tables and number maps) are kept by the platform's hot-plug
 * handling; a missing table means no such device is attached. */
#ifndef ORVA_USB_H
#define ORVA_USB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Device classes: mask bits of ORVAUSBDevEnum and ORVAUSBDEVINFO.devClass. */
#define ORVA_USB_CLASS_OTHER   0x1   /* class field only */
#define ORVA_USB_CLASS_DISK    0x2   /* "sd..." and "usb..." */
#define ORVA_USB_CLASS_PRINTER 0x4   /* "lp..." */
#define ORVA_USB_CLASS_IP      0x8   /* "ip..." */
#define ORVA_USB_CLASS_ESATA   0x10  /* "hd..." of "/tmp/satatab" */
#define ORVA_USB_CLASS_ENUM_MASK 0x1E

/* One USB device, from the kernel's list "/proc/bus/usb/devices". */
typedef struct {
    uint32_t devClass;        /* ORVA_USB_CLASS_* of the device name */
    int32_t bus;              /* "Bus" */
    int32_t level;            /* "Lev" */
    int32_t devNum;           /* "Dev#" */
    int32_t speed;            /* "Spd" (Mb/s); -1 when not given */
    int32_t ifClass;          /* "Cls" of the first interface */
    int32_t ifSubClass;       /* "Sub" of the first interface */
    int32_t port;             /* "Port" */
    uint32_t vendorId;        /* "Vendor" */
    uint32_t productId;       /* "ProdID" */
    int32_t nInterfaces;      /* "#Ifs" */
    char szDriver[128];       /* "Driver" of the first interface */
    char szManufacturer[128]; /* the name map's vendor name, else the device's text */
    char szProduct[128];      /* the name map's product name, else the device's text */
    char szSerial[128];       /* the device's "SerialNumber" */
    char szIdentity[128];     /* "vvvv:pppp:serial"; empty unless all three are set */
} ORVAUSBDEVINFO;

/* Lists the attached devices of the classes in mask (any of 0x1E): "sd",
 * "usb", "lp" and "ip" names of "/tmp/usbtab", "hd" names of "/tmp/satatab".
 * Disk names are listed only when "/dev/<name>" opens.
 * The buffer (pointer-aligned, as from malloc) receives one pointer per
 * device from its start and the names packed from its end; each name costs
 * its length + 1 + sizeof(char *) bytes, and *pcbNeeded receives the total.
 * A NULL buffer with size 0 only counts and sizes. Number of devices, or -1
 * (0x0D00 bad arguments, 0x0100 buffer too small, 0x0A00 read error). */
int ORVAUSBDevEnum(int mask, char **rgszBuf, int cbBuf, int *pcbNeeded);

/* Describes one device ("sdb", "lp0", ...) by its bus and device number in
 * "/tmp/usbtab". 0; -1 when not found or on failure (also at once when the
 * device node reports no medium). */
int ORVAUSBDevGetInfo(const char *szName, ORVAUSBDEVINFO *pInfo);

/* Bus and device number from the device's "/tmp/usbtab" value
 * ("x/<bus>/<dev>", decimal). 0, or -1. */
int ORVAUSBIGetNumByName(const char *szName, int *pBusNum, int *pDevNum);

/* Vendor and product names from "/usr/orva/etc.defaults/usb.map" (names cut
 * to their buffers; a buffer is left alone when its name is not found).
 * 0 when the vendor was found, and for the root-hub vendor 0x1d6b (no names);
 * -1 otherwise (0x0900 when the map cannot be opened). */
int ORVAUSBDevLookup(uint32_t vendorId, char *szVendor, int cbVendor, uint32_t productId, char *szProduct,
                     int cbProduct);

/* 1 when the disk ("sdc") is the unit's built-in memory-card reader named by
 * "/tmp/cardreader", else 0. */
int ORVAUSBIsCardReader(const char *szDisk);

/* 1 when "/tmp/satatab" names an eSATA disk, else 0 (a read error also
 * records 0x0A00). */
int ORVASataDevEnum(void);

/* Port kinds of the external-disk numbering. */
#define ORVA_DISK_PORT_ESATA 2  /* "/tmp/esataguidtab", "/usr/orva/etc/esatano_guid.map" */
#define ORVA_DISK_PORT_USB   4  /* "/tmp/usbguidtab", "/usr/orva/etc/usbno_guid.map" */

/* The number of an external disk ("sdb"): its GUID from the port kind's GUID
 * table, looked up in the kind's number map. *pNumber is -1 first. 0, or -1
 * (0x0D00 bad arguments or port kind, 0x2000 the disk has no GUID; a GUID not
 * in the map records nothing new). */
int ORVADiskDevGetPostfixNumber(const char *szDisk, int *pNumber, int portKind);

/* The number of a GUID in the port kind's number map. *pNumber is -1 first.
 * 0, or -1 when the GUID is not in the map or on failure. */
int ORVADiskGuidGetPostfixNumber(const char *szGuid, int *pNumber, int portKind);

#ifdef __cplusplus
}
#endif

#endif

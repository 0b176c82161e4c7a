/*
 * Pairs the old web-server, firewall and iSCSI settings with the text expected after conversion,
 * and lays the old side on disk. The texts depend on each other: the ports and switches in
 * kWebOldInfoLines decide which services appear in kWebConvertedFirewall and
 * kWebConvertedDefinition. LayOldWebAndIscsi lays everything and calls LayOldIscsiConf and
 * LayBusyboxSed, which also work alone. Laying also removes the converted files, so that a step
 * starts without its own earlier output.
 */
#include "web_iscsi_fixture.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "orva/iscsi.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace novatortest {

const char kWebFirewallFile[] = "/etc/firewall/profile.conf";
const char kWebDefinition[] = "/usr/orva/etc/services.d/orva_apachesys.sc";
const char kWebOldCert[] = "/usr/orva/apache/conf/server-ca.crt";
const char kWebNewCert[] = "/usr/orva/etc/ssl/ssl.intercrt/server-ca.crt";
const char kWebAltSite[] = "/usr/orva/etc/sites-available/webdav.alt_port.conf";
const char kWebAltSiteLink[] = "/usr/orva/etc/sites-enabled/webdav.alt_port.conf";
const char kIscsiOldConf[] = "/etc/iscsitrg.conf";

const char kWebOldInfoLines[] =
    "runHTTPS=\"yes\"\n"
    "customizeddocbay=\"yes\"\n"
    "cdy_httpport=\"7100\"\n"
    "cdy_httpsenable=\"no\"\n"
    "cwb_enable=\"no\"\n"
    "WatchbayPort=\"9950\"\n"
    "cwb_httpsenable=\"yes\"\n"
    "secure_WatchbayPort=\"9951\"\n"
    "max_iscsitrgs=\"32\"\n";

// Only "runHTTPS" and the target limit survive from the old lines; "runWebHTTPS" is new and comes
// last.
const char kWebConvertedInfoLines[] =
    "runHTTPS=\"yes\"\n"
    "max_iscsitrgs=\"32\"\n"
    "runWebHTTPS=\"yes\"\n";

const char kWebOldFirewall[] =
    "[GLOBAL]\n"
    "ports=SYS:ftp\n"
    "[RULE1]\n"
    "ports=SYS:docbay_extra,watchbay_extra\n"
    "[RULE2]\n"
    "ports=SYS:watchbay_https_extra,docbay_https_extra\n"
    "[RULE3]\n"
    "ports=SYS:watchbay_extra\n";

// "watchbay_extra" has no successor, as "cwb_enable" is "no": RULE1 loses that entry, and RULE3,
// which held nothing else, goes entirely. The other names are replaced in place, so RULE2 keeps
// its order.
const char kWebConvertedFirewall[] =
    "[GLOBAL]\n"
    "ports=SYS:ftp\n"
    "[RULE1]\n"
    "ports=SYS:ORVA.PVB.App.Docbay3.Instance_http\n"
    "[RULE2]\n"
    "ports=SYS:ORVA.PVB.Watchbay_https,ORVA.PVB.App.Docbay3.Instance_https\n";

// Sections exist for the two services switched on: "cdy_httpport" supplies 7100 and
// "secure_WatchbayPort" 9951. With "cdy_httpsenable" at "no", "Instance_https" gets no section,
// though RULE2 still names it.
const char kWebConvertedDefinition[] =
    "[ORVA.PVB.App.Docbay3.Instance_http]\n"
    "title=\"Docbay (Extra)\"\n"
    "title_key=\"firewall:firewall_service_opt_file_extra\"\n"
    "desc=\"Extra HTTP port\"\n"
    "desc_key=\"firewall:firewall_service_desc_file_extra\"\n"
    "port_forward=\"yes\"\n"
    "dst.ports=\"7100/tcp\"\n"
    "[ORVA.PVB.Watchbay_https]\n"
    "title=\"Watchbay\"\n"
    "title_key=\"firewall:firewall_service_opt_surveillance_extra\"\n"
    "desc=\"HTTPS (Additional port)\"\n"
    "desc_key=\"firewall:firewall_service_desc_surveillance_https_extra\"\n"
    "port_forward=\"yes\"\n"
    "dst.ports=\"9951/tcp\"\n";

const char kWebCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBjDCCATGgAwIBAgIUUviPcbTTkXZ87OkrMGNyNwPYAk4wCgYIKoZIzj0EAwIw\n"
    "GjEYMBYGA1UEAwwPSW50ZXJtZWRpYXRlIENBMCAXDTI2MTIxNTE1NDMwMloYDzIx\n"
    "MjYxMTIxMTU0MzAyWjAaMRgwFgYDVQQDDA9JbnRlcm1lZGlhdGUgQ0EwWTATBgcq\n"
    "hkjOPQIBBggqhkjOPQMBBwNCAAQVF01AO37jFEcDML3yidpMm8aemJQdmS3K2kXK\n"
    "UBM4O9hYFpXwCIOY/0P1cKqKIs3aCfFbomnI7MFV1QF3vSzYo1MwUTAdBgNVHQ4E\n"
    "FgQUsZTfyHQDBZeqtibn2VSLaPmtFHAwHwYDVR0jBBgwFoAUsZTfyHQDBZeqtibn\n"
    "2VSLaPmtFHAwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEAxeAC\n"
    "kcMZSkGRM0BVe48NZnIQGtwFRsAx8yGxxOhXm14CIQDsIus+3IaaRbeGKMI5D7W6\n"
    "1RitXIFeLDIGttiMlZBEYg==\n"
    "-----END CERTIFICATE-----\n";

const char kWebOldAltSite[] =
    "<VirtualHost *:5005>\n"
    "    RewriteEngine on\n"
    "    RewriteRule ^/old /new\n"
    "</VirtualHost>\n";

// The added line goes directly after "RewriteEngine on" and has no indentation, which matters to
// an exact comparison.
const char kWebConvertedAltSite[] =
    "<VirtualHost *:5005>\n"
    "    RewriteEngine on\n"
    "RewriteOptions Inherit\n"
    "    RewriteRule ^/old /new\n"
    "</VirtualHost>\n";

// The two targets differ in more than their backing. The size of disk1, 10737418240 bytes, is 10 *
// 1024^3 and doesn't fit in 32 bits. In disk2 the switches vary in case ("No", "YES"), a user name
// and password are present although "authen" is off, and "mutual" is on with empty credentials.
const char kIscsiOld[] =
    "[disk1]\n"
    "tid=1\n"
    "name=iqn.2000-01.com.example:nas.disk1\n"
    "enabled=yes\n"
    "rootpath=/volume1/@iSCSITrg/disk1.img\n"
    "bytes=10737418240\n"
    "authen=yes\n"
    "username=initiator1\n"
    "password=chapsecret12\n"
    "mutual=no\n"
    "mutual_username=\n"
    "mutual_password=\n"
    "hdr_chksum=yes\n"
    "data_chksum=no\n"
    "send_seg_bytes=262144\n"
    "recv_seg_bytes=131072\n"
    "max_sessions=4\n"
    "lun=3\n"
    "pre_alloc=yes\n"
    "[disk2]\n"
    "tid=2\n"
    "name=iqn.2000-01.com.example:nas.disk2\n"
    "enabled=no\n"
    "rootpath=/dev/sdb\n"
    "bytes=2048\n"
    "authen=No\n"
    "username=ignored\n"
    "password=ignoredsecret\n"
    "mutual=yes\n"
    "mutual_username=\n"
    "mutual_password=\n"
    "hdr_chksum=no\n"
    "data_chksum=YES\n"
    "send_seg_bytes=8192\n"
    "recv_seg_bytes=8192\n";

void LayOldWebAndIscsi()
{
    // Unlike LayOldIscsiConf, this appends without looking, so each call adds the lines again.
    const std::string info = FileExists("/etc/orvainfo.conf") ? ReadFile("/etc/orvainfo.conf") : "";
    WriteFile("/etc/orvainfo.conf", info + kWebOldInfoLines);
    WriteFile(kWebFirewallFile, kWebOldFirewall, 0644);
    WriteFile(kWebOldCert, kWebCertificate, 0644);
    WriteFile(kWebAltSite, kWebOldAltSite, 0644);
    MkdirP("/usr/orva/etc/sites-enabled");
    unlink(kWebAltSiteLink);
    // The relative target is resolved from the link's own directory, "sites-enabled", and so
    // reaches kWebAltSite.
    symlink("../sites-available/webdav.alt_port.conf", kWebAltSiteLink);
    unlink(kWebDefinition);
    unlink(kWebNewCert);
    // Called after the settings are written: it finds "max_iscsitrgs" there and adds no second
    // line.
    LayOldIscsiConf();
    LayBusyboxSed();
}

void LayBusyboxSed()
{
    if (access("/bin/busybox", X_OK) != 0) {
        return;
    }
    // symlink doesn't replace an existing name, so the present sed has to go first. A failed
    // ASSERT_EQ returns from this function only; the caller carries on with the failure recorded.
    unlink("/bin/sed");
    ASSERT_EQ(symlink("/bin/busybox", "/bin/sed"), 0) << strerror(errno);
}

void LayOldIscsiConf()
{
    const std::string info = FileExists("/etc/orvainfo.conf") ? ReadFile("/etc/orvainfo.conf") : "";
    // Any value already set is kept; just a missing key gets the limit of 32.
    if (info.find("max_iscsitrgs=") == std::string::npos) {
        WriteFile("/etc/orvainfo.conf", info + "max_iscsitrgs=\"32\"\n");
    }
    WriteFile(kIscsiOldConf, kIscsiOld, 0600);
    // The volume holding the file-backed LUN's image.
    WriteFile("/volume1/@iSCSITrg/disk1.img", "", 0600);
    // The backup is removed along with the new files, so repeated calls start from the same state.
    // A name that doesn't exist is no problem, as unlink's result is ignored.
    for (const char *szPath : {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                               ORVA_ISCSI_ACL_CONF, "/etc/iscsitrg.conf.bak"}) {
        unlink(szPath);
    }
}

// Directories are listed beside files. "/bin/sed" and the disk image are not listed, so a snapshot
// of just these paths doesn't cover what LayBusyboxSed changes.
std::vector<std::string> WebIscsiPaths()
{
    return {"/etc/orvainfo.conf", kWebFirewallFile, kWebDefinition, kWebOldCert, kWebNewCert, kWebAltSite,
            kWebAltSiteLink, kIscsiOldConf, "/etc/iscsitrg.conf.bak", ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF,
            ORVA_ISCSI_MAPPING_CONF, ORVA_ISCSI_ACL_CONF, "/usr/orva/etc/ssl/ssl.intercrt", "/tmp"};
}

}  // namespace novatortest

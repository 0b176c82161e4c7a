// The folders the configuration rows and the library writers they call
// change files in: where an interrupted run may have left temporary files.
#include "config_internal.h"

const char *const gConfigWriteFolders[] = {
    "/etc",
    "/etc/dhcpd",
    "/etc/firewall",
    "/etc/hostapd",
    "/etc/portforward",
    "/etc/ppp",
    "/etc/sysconfig",
    "/etc/sysconfig/network-scripts",
    "/usr/local/etc",
    "/usr/local/etc/rc.d",
    "/usr/orva/etc",
    "/usr/orva/etc/notification",
    "/usr/orva/etc/packages/Letterbay/OldConf",
    "/usr/orva/etc/php",
    "/usr/orva/etc/private",
    "/usr/orva/etc/rc.d",
    "/usr/orva/etc/services.d",
    "/usr/orva/etc/sites-available",
    "/usr/orva/etc/sites-enabled",
    "/usr/orva/etc/ssl",
    "/usr/orva/etc/ssl/ssl.intercrt",
    "/usr/orva/postbay/etc",
    "/var/packages/Picbay/etc",
    "/var/packages/Tunebay/etc",
    "/var/spool",
    nullptr,
};

// The folders whose files the web rows edit with busybox `sed -i`, and the
// names they edit there (null: every file).
const CONFIGSEDFOLDER gConfigSedFolders[] = {
    {"/etc/firewall", nullptr},
    {"/usr/orva/etc/sites-available", "*.alt_port*"},
    {"/usr/orva/etc/sites-enabled", "*.alt_port*"},
    {nullptr, nullptr},
};

#!/bin/bash
# The demo of an upgrade run, inside a throwaway appliance root
# (orva-sandbox): lays out an installed appliance with the stand-in flash,
# makes a sample package, runs novator as the firmware-update script does,
# and shows what the run leaves behind. Then a package for another model is
# refused.
#
#   orva-sandbox -- /bin/bash tools/demo.sh BUILD_DIR
set -u
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
upd=/volume1/upd@te

title() { printf '\n==== %s\n' "$*"; }
syslog() {  # the captured syslog (length-prefixed records), one line each
    perl -e 'local $/; my $d = <STDIN>; while (length($d) >= 4) { my $l = unpack("L", substr($d, 0, 4));
        print substr($d, 4, $l), "\n"; $d = substr($d, 4 + $l); }' </.sandbox/syslog | sed 's/^<[0-9]*>//'
}
show() {  # a file, or a note that there is none
    if [ -e "$1" ]; then sed 's/^/  /' "$1"; [ -n "$(tail -c1 "$1")" ] && echo; else echo "  (no $1)"; fi
}

title "Installed appliance: version 4.1 build 2600, model orva_ppc_nas, local install"
"$build/tests/demo_flash" layout || exit 1
mkdir -p /etc.defaults /etc /volume1 /tmpRoot
cat >/etc.defaults/VERSION <<'V'
majorversion="4"
minorversion="1"
buildphase="1"
buildnumber="2600"
V
printf 'unique="orva_ppc_nas"\nsupportraid="no"\n' >/etc.defaults/orvainfo.conf
printf 'hostname="nas"\n' >/etc/orvainfo.conf
touch /initrd
mount -t tmpfs -o size=64m tmpfs /volume1

# The appliance's own tools, as stand-ins: the key reader, the partition
# listing of the system disk (a 2.4 GB system partition) and the mount of
# that partition, whose files stand in "/tmpRoot".
cat >/bin/get_key_value <<'S'
#!/bin/sh
sed -n "s/^$2=\"\{0,1\}\([^\"]*\)\"\{0,1\}\$/\1/p" "$1" | head -n1
S
cat >/sbin/sfdisk <<'S'
#!/bin/sh
case "$3" in
-N1) echo "/dev/hda1 256 4980736 83 Linux" ;;
-N3) echo "/dev/hda3 9000000 1000000 fd Linux raid autodetect" ;;
*) exit 1 ;;
esac
S
for tool in mount umount; do
    cp "/bin/$tool" "/bin/$tool.real"
    cat >"/bin/$tool" <<S
#!/bin/sh
case "\$*" in *hda1*|*tmpRoot*) exit 0 ;; esac
exec /bin/$tool.real "\$@"
S
done
chmod 0755 /bin/get_key_value /sbin/sfdisk /bin/mount /bin/umount

echo "flash directory before the run:"
"$build/tests/demo_flash" show

title "Sample package (tools/make_upgrade_package.sh) in $upd"
bash "$src/tools/make_upgrade_package.sh" -U -t "$build/novator/novator" "$upd" || exit 1
ls -l "$upd" | sed 's/^/  /'
show "$upd/VERSION"

title "Run: $upd/novator -v /volume1"
cd /
"$upd/novator" -v /volume1
status=$?
echo "exit status: $status"

title "Progress file /tmp/update.progress"
show /tmp/update.progress
title "Upgrade log /var/log/orvaupdate.log"
show /var/log/orvaupdate.log
title "Message file /tmp/update.message"
show /tmp/update.message
title "Flash directory after the run"
"$build/tests/demo_flash" show
title "Staged on the volume, and the migration copy"
ls -l /volume1 /volume1/OrvaUpgradePackages /tmpRoot/.orva/patch | sed 's/^/  /'
title "The run's milestones in syslog"
syslog | grep -E 'main:[0-9]+ [^[]|updt_check_version|updt_move_package|updt_config_upgrade|Migration' \
    | sed 's/^/  /' 
first=$status

title "Second variant: a package for another model (orva_x86_nas)"
: >/var/log/orvaupdate.log
bash "$src/tools/make_upgrade_package.sh" -u orva_x86_nas -b 2700 -t "$build/novator/novator" "$upd" || exit 1
"$upd/novator" -v /volume1
status=$?
echo "exit status: $status"
title "Progress file"
show /tmp/update.progress
title "Upgrade log"
show /var/log/orvaupdate.log
title "Why, in syslog"
syslog | grep -E 'Org Unique|fail to analyze|Failed to accomplish' | sed 's/^/  /' | tail -n 3

[ "$first" -eq 0 ] && [ "$status" -eq 12 ]

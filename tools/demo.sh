#!/bin/bash
# The demo of an upgrade run, inside a throwaway appliance root
# (orva-sandbox): lays out an installed appliance of an older build with the
# stand-in flash and that build's settings, makes a sample package, runs
# novator as the firmware-update script does, and shows what the run leaves
# behind: the flash, the staged files and the settings its configuration
# upgrade converted. The next boot's configuration run then leaves those
# settings as they are. Last, a package for another model is refused.
#
#   orva-sandbox -- /bin/bash tools/demo.sh BUILD_DIR
set -u
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
upd=/volume1/upd@te
old_build=2100
old_version=/tmp/VERSION.before-upgrade

# The rows of the configuration table that an upgrade from build 2100 runs
# and logs by their build (the rows of build 0 run too, unlogged).
expected_rows="2123 2134 2140 2150 2156 2157 2170 2173 2177 2178 2198 2201 2205 2205 2520 2532 2534 2558 2615 2615 2636 2636"

title() { printf '\n==== %s\n' "$*"; }
syslog() {  # the captured syslog (length-prefixed records), one line each
    perl -e 'local $/; my $d = <STDIN>; while (length($d) >= 4) { my $l = unpack("L", substr($d, 0, 4));
        print substr($d, 4, $l), "\n"; $d = substr($d, 4 + $l); }' </.sandbox/syslog | sed 's/^<[0-9]*>//'
}
show() {  # a file, or a note that there is none
    if [ -e "$1" ]; then sed 's/^/  /' "$1"; [ -n "$(tail -c1 "$1")" ] && echo; else echo "  (no $1)"; fi
}

# The settings shown before and after, each as the demo prints it: secrets
# never reach the screen (the password file keeps a user's name and uid,
# a password key its name and length).
settings=(smbpasswd crontab firewall orvainfo)
declare -A setting_file=(
    [smbpasswd]=/usr/orva/etc/private/smbpasswd
    [crontab]=/etc/crontab
    [firewall]=/usr/orva/etc/services.d/orva_apachesys.sc
    [orvainfo]=/etc/orvainfo.conf
)
declare -A setting_title=(
    [smbpasswd]="Samba password file (names and uids; hashes not shown)"
    [crontab]="Scheduled tasks"
    [firewall]="Firewall service definition of the extra web ports"
    [orvainfo]="Password keys of the appliance settings (values masked)"
)
view() {  # view NAME: the setting as shown
    local f=${setting_file[$1]}
    [ -e "$f" ] || { echo "(no $f)"; return; }
    case $1 in
    smbpasswd) awk -F: '!/^#/ && NF > 2 { print $1 ":" $2 ":..." }' "$f" ;;
    orvainfo) awk '/^[A-Za-z0-9_]*[Pp][Aa][Ss][Ss][A-Za-z0-9_]*=/ {
            k = substr($0, 1, index($0, "=") - 1); v = substr($0, index($0, "=") + 1); gsub(/^"|"$/, "", v)
            printf "%s=\"(%d characters, masked)\"\n", k, length(v) }' "$f" ;;
    *) cat "$f" ;;
    esac
}
snapshot() {  # snapshot DIR: every setting's view and bytes
    mkdir -p "$1"
    for s in "${settings[@]}"; do
        view "$s" >"$1/$s.view"
        if [ -e "${setting_file[$s]}" ]; then cp "${setting_file[$s]}" "$1/$s.bytes"; else : >"$1/$s.none"; fi
    done
}
same_bytes() {  # same_bytes DIR NAME: the setting is as in the snapshot
    local f=${setting_file[$2]}
    if [ -e "$1/$2.none" ]; then [ ! -e "$f" ]; else cmp -s "$1/$2.bytes" "$f"; fi
}
changed() { ! same_bytes "$@"; }

if [ "${DEMO_SETTINGS_LAID:-}" != yes ]; then
    # The model's factory settings, then the settings files as build 2100
    # left them. Laying those mounts the volume and the database folder and
    # makes the network cards they name, in a network of their own: the
    # rest of the demo runs there.
    mkdir -p /etc.defaults
    printf 'unique="orva_ppc_nas"\nsupportraid="no"\n' >/etc.defaults/orvainfo.conf
    DEMO_SETTINGS_LAID=yes exec "$build/tests/demo_settings" lay "$old_build" -- /bin/bash "$0" "$build"
fi

# A copy of everything shown, to check that no secret was.
exec 3>&1 > >(tee /tmp/demo.out) 2>&1
tee_pid=$!

title "Installed appliance: version 4.1 build $old_build, model orva_ppc_nas, local install"
"$build/tests/demo_flash" layout || exit 1
mkdir -p /tmpRoot
cat >/etc.defaults/VERSION <<V
majorversion="4"
minorversion="1"
buildphase="1"
buildnumber="$old_build"
V
touch /initrd
# The appliance keeps its clock in the zone its settings name.
zone=$(sed -n 's/^timezone="\([^"]*\)"$/\1/p' /etc/orvainfo.conf | head -n1)
[ -z "$zone" ] || cp --remove-destination "/usr/share/zoneinfo/Timezone/$zone" /etc/localtime
# The installed build's version file is kept for the boot after the
# upgrade, whose configuration run names the build installed before.
cp /etc.defaults/VERSION "$old_version"
snapshot /tmp/demo.before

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

title "Configuration upgrade (the run's last stage, event \"all\" from build $old_build): the rows that ran"
syslog | grep -E 'updt_config_upgrade|updt_update_config_entry' | sed 's/^/  /'
rows=$(syslog | sed -n 's/.*updt_update_config_entry:[0-9]* update config for version: \([0-9]*\)$/\1/p' | xargs)
echo "  rows logged by build: $(wc -w <<<"$rows") (expected $(wc -w <<<"$expected_rows"))"
snapshot /tmp/demo.after
for s in "${settings[@]}"; do
    title "Before and after: ${setting_title[$s]}, ${setting_file[$s]}"
    diff -u --label before --label after /tmp/demo.before/$s.view /tmp/demo.after/$s.view | sed 's/^/  /'
done
title "Next boot: $build/novator/novator -c before_service_start -p $old_version"
mark=$(syslog | wc -l)
"$build/novator/novator" -c before_service_start -p "$old_version"
boot=$?
echo "exit status: $boot"
syslog | tail -n +"$((mark + 1))" | grep -E 'updt_config_upgrade|updt_update_config_entry' | sed 's/^/  /'
unchanged=0
for s in "${settings[@]}"; do
    if same_bytes /tmp/demo.after "$s"; then
        echo "  unchanged: ${setting_file[$s]}"
    else
        echo "  CHANGED: ${setting_file[$s]}"
        diff -u --label "after the upgrade" --label "after the boot" /tmp/demo.after/$s.view <(view "$s") | sed 's/^/  /'
        unchanged=1
    fi
done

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

title "Outcome"
ok=0
check() {  # check TEXT CONDITION...: prints the verdict, remembers a failure
    local what=$1; shift
    if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; ok=1; fi
}
check "the upgrade run exits 0" [ "$first" -eq 0 ]
check "its configuration upgrade ran the rows from build $old_build on" [ "$rows" = "$expected_rows" ]
for s in "${settings[@]}"; do
    check "the upgrade changed ${setting_file[$s]}" changed /tmp/demo.before "$s"
done
check "the next boot's configuration run exits 0" [ "$boot" -eq 0 ]
check "it left the settings shown unchanged" [ "$unchanged" -eq 0 ]
check "the package for another model is refused with 12" [ "$status" -eq 12 ]
check "no secret of the settings was shown" "$build/tests/demo_settings" secrets-absent /tmp/demo.out
exec >&3 2>&3
wait "$tee_pid"
exit $ok

#!/bin/sh
# Makes a sample unpacked upgrade package: the version file, flash images,
# the root archive "hda1.tgz", the folder "packages" and, on request, a
# boot-loader script.
#
#   make_upgrade_package.sh [options] DIR
#     -u unique      model identifier            (default orva_ppc_nas)
#     -M major       major version               (default 4)
#     -m minor       minor version               (default 1)
#     -p phase       build phase                 (default 2)
#     -b build       build number                (default 2650)
#     -e KB          extractsize                 (default 300000)
#     -k KB          packageextractsize          (default 1024)
#     -s bytes       size of each flash image    (default 40000)
#     -l             small flash layout (no AllLib.tgz, no orvacfg)
#     -U             add "uboot_do_upd.sh" (it writes DIR/uboot.done)
#     -t tool        copy this program in as "novator"
set -eu

unique=orva_ppc_nas major=4 minor=1 phase=2 build=2650
extract=300000 pkgextract=1024 size=40000 junior=0 uboot=0 tool=
while getopts u:M:m:p:b:e:k:s:lUt: opt; do
    case $opt in
    u) unique=$OPTARG ;;
    M) major=$OPTARG ;;
    m) minor=$OPTARG ;;
    p) phase=$OPTARG ;;
    b) build=$OPTARG ;;
    e) extract=$OPTARG ;;
    k) pkgextract=$OPTARG ;;
    s) size=$OPTARG ;;
    l) junior=1 ;;
    U) uboot=1 ;;
    t) tool=$OPTARG ;;
    *) sed -n '2,19p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { sed -n '2,19p' "$0" >&2; exit 2; }
dir=$1
mkdir -p "$dir"

cat >"$dir/VERSION" <<VERSION
unique="$unique"
majorversion="$major"
minorversion="$minor"
buildphase="$phase"
buildnumber="$build"
extractsize="$extract"
packageextractsize="$pkgextract"
VERSION

# Each image is a repeated line naming the image and the build: easy to
# recognise in the flash afterwards, never an erased (0xFF) run.
image() {
    yes "$1 of build $build" | head -c "$size" >"$dir/$1"
}
images="zImage rd.bin vendor"
[ "$junior" -eq 1 ] || images="$images AllLib.tgz orvacfg"
for name in $images; do
    image "$name"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/etc.defaults"
cp "$dir/VERSION" "$root/etc.defaults/VERSION"
tar -czf "$dir/hda1.tgz" -C "$root" .

mkdir -p "$dir/packages"
echo "sample package of build $build" >"$dir/packages/sample.spk"

if [ "$uboot" -eq 1 ]; then
    cat >"$dir/uboot_do_upd.sh" <<'SCRIPT'
#!/bin/sh
# Sample boot-loader update: leaves a mark beside itself.
touch "$(dirname "$0")/uboot.done"
SCRIPT
    chmod 0755 "$dir/uboot_do_upd.sh"
fi

if [ -n "$tool" ]; then
    cp "$tool" "$dir/novator"
    chmod 0755 "$dir/novator"
fi

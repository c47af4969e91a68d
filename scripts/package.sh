#!/usr/bin/env bash
# Builds the Debian package dist/quillbox_<version>_<arch>.deb with debhelper
# (debian/) and checks it with lintian. Installs what it needs with apt-get.
#
# The sources (the files git knows, with their changes in the work tree) are
# copied to build-deb/quillbox-<version>/ first: dpkg-buildpackage writes its
# results beside the source folder, and the copy keeps them out of the
# checkout's parent folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# What the build of the package needs is what debian/control names as its
# Build-Depends (apt-get build-dep reads them from there, with build-essential),
# so a new build dependency needs no second list here. Beside them only the
# tools of this script: git (the file list), lintian (the check) and dpkg-dev
# (dpkg-checkbuilddeps, which tells whether anything is missing).
tools=(dpkg-dev lintian git)
missing=()
for p in "${tools[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
build_deps_met() { command -v dpkg-checkbuilddeps >/dev/null 2>&1 && dpkg-checkbuilddeps 2>/dev/null; }
if [ ${#missing[@]} -gt 0 ] || ! build_deps_met; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt_opts=(-y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends)
    "${sudo_cmd[@]}" apt-get update -qq -o DPkg::Lock::Timeout=600
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        "${sudo_cmd[@]}" apt-get install "${apt_opts[@]}" "${missing[@]}"
    fi
    if ! build_deps_met; then
        echo "Installing the Build-Depends of debian/control"
        "${sudo_cmd[@]}" apt-get build-dep "${apt_opts[@]}" "$root"
    fi
    build_deps_met || { dpkg-checkbuilddeps; exit 1; }
fi

# One version for the program and the package.
version="$(sed -n 's/^project(Quillbox VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
deb_version="$(dpkg-parsechangelog -l debian/changelog -S Version)"
if [ "$version" != "$deb_version" ]; then
    echo "debian/changelog ($deb_version) and CMakeLists.txt ($version) name different versions" >&2
    exit 1
fi
arch="$(dpkg-architecture -q DEB_HOST_ARCH)"

work="$root/build-deb"
src="$work/quillbox-$version"
rm -rf "$work"
mkdir -p "$src"
git -C "$root" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"

if command -v ccache >/dev/null 2>&1; then
    export QBX_CCACHE=1
fi
(cd "$src" && dpkg-buildpackage -b -us -uc)

mkdir -p "$root/dist"
deb="quillbox_${version}_${arch}.deb"
rm -f "$root/dist/quillbox_"* "$root/dist/quillbox-dbgsym_"*
mv "$work/$deb" "$root/dist/"
for f in "$work"/quillbox-dbgsym_"${version}"_*.deb "$work"/quillbox_"${version}"_*.buildinfo \
         "$work"/quillbox_"${version}"_*.changes; do
    [ -e "$f" ] && mv "$f" "$root/dist/"
done

echo "== lintian"
lintian --fail-on error --display-info "$root/dist/$deb"
echo "Built dist/$deb"

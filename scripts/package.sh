#!/usr/bin/env bash
# Builds a Release tree and makes the Debian packages with CPack, then checks them with lintian:
#   camvela_<version>_<arch>.deb         the program, its menu entry, icons, metainfo and manual page
#   camvela-camsim_<version>_<arch>.deb  the camera simulator (a test and demo tool, not needed to run)
# Install with: sudo apt-get install ./build-pkg/camvela_*.deb
# CAMVELA_PKG_BUILD picks another build folder; CAMVELA_JOBS the number of compile jobs; DEBFULLNAME and
# DEBEMAIL the maintainer field.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# dpkg-dev brings dpkg-shlibdeps, which computes the dependencies from the linked libraries.
"$root/scripts/setup.sh" dpkg-dev lintian

build="${CAMVELA_PKG_BUILD:-$root/build-pkg}"

# Debian's hardening flags, without its -g and -O2: the build type chooses those, and the binaries are stripped.
buildflags() {
    local kept=() flag
    for flag in $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); do
        case "$flag" in -g | -O2) ;; *) kept+=("$flag") ;; esac
    done
    echo "${kept[*]}"
}

# The maintainer field follows Debian's DEBFULLNAME and DEBEMAIL when they are set.
maintainer=()
if [ -n "${DEBEMAIL:-}" ]; then
    maintainer=(-DCAMVELA_PACKAGE_MAINTAINER="${DEBFULLNAME:-Camvela developers} <$DEBEMAIL>")
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCAMVELA_SANITIZE=OFF -DCAMVELA_BUILD_TESTS=OFF -DCAMVELA_BUILD_BENCH=OFF "${maintainer[@]}" \
    -DCMAKE_CXX_FLAGS="$(buildflags CPPFLAGS) $(buildflags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(buildflags LDFLAGS)" >/dev/null
cmake --build "$build" -j"${CAMVELA_JOBS:-$(nproc)}"

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

debs=("$build"/*.deb)
echo "Packages:"
for deb in "${debs[@]}"; do
    echo "  $deb ($(du -k "$deb" | cut -f1) KiB)"
    dpkg-deb --field "$deb" Depends Recommends Suggests | sed 's/^/    /'
done
# Errors fail the script; warnings and notes are printed for the record.
echo "lintian:"
lintian --display-info "${debs[@]}" || { echo "lintian found errors" >&2; exit 1; }
# apt-get takes a package file only as a path with a slash in it.
where=$(realpath --relative-to="$PWD" "$build")
case "$where" in /* | ../*) ;; *) where="./$where" ;; esac
echo "Install with: sudo apt-get install $where/camvela_*.deb"

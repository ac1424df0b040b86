#!/bin/bash
# Checks the Debian package that `make package` left in BUILD: its contents,
# lintian, then installs it with apt-get, runs the installed programs and
# removes it again, also when a step fails.
#   packaging/test-package.sh BUILD
# SUDO (empty for root, else "sudo") comes from the Makefile.
set -euo pipefail

build=${1:?usage: test-package.sh BUILD}
sudo=${SUDO:-}
installed=no
work=$(mktemp -d)

fail() {
    echo "test-package: $*" >&2
    exit 1
}

cleanup() {
    if [ "$installed" = yes ]; then
        echo "== removing the package"
        DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y vardek >"$work/remove.log" 2>&1 ||
            { cat "$work/remove.log" >&2; echo "test-package: apt-get remove vardek failed." >&2; }
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The one package of this build (make package removes older ones first).
find_package() {
    local debs=("$build"/vardek_*.deb)
    [ -e "${debs[0]}" ] || fail "no vardek_*.deb in $build: run make package first."
    [ ${#debs[@]} -eq 1 ] || fail "more than one vardek_*.deb in $build: ${debs[*]}."
    deb=$(realpath "${debs[0]}")
}

check_contents() {
    echo "== contents of $(basename "$deb")"
    local listing
    listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
    local expected=(
        usr/bin/vardek usr/bin/melotab
        usr/share/man/man1/vardek.1.gz usr/share/man/man1/melotab.1.gz
        usr/share/applications/vardek.desktop usr/share/applications/melotab.desktop
        usr/share/mime/packages/vardek-ihex.xml
        usr/share/doc/vardek/README.md usr/share/doc/vardek/copyright usr/share/doc/vardek/changelog.gz
    )
    local file program size
    for file in doorbell.ihx doorbell.bin doorbell.c doorbell_at89c2051.ihx doorbell_at89c2051.bin \
        doorbell_at89c2051.c westminster.melody westminster.mid \
        midi.txt midi_full.txt tab_note.txt; do
        expected+=("usr/share/vardek/$file")
    done
    for program in vardek melotab; do
        expected+=("usr/share/icons/hicolor/scalable/apps/$program.svg")
        for size in 16 22 24 32 48 64 128 256; do
            expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$program.png")
        done
    done
    local missing=()
    for file in "${expected[@]}"; do
        grep -qxF "./$file" <<<"$listing" || missing+=("$file")
    done
    [ ${#missing[@]} -eq 0 ] || fail "the package lacks ${missing[*]}."

    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libqt6widgets6 libsdl2-2.0-0 libstdc++6; do
        grep -q "$library" <<<"$depends" || fail "Depends lacks $library: '$depends'."
    done
    echo "${#expected[@]} files present; Depends: $depends"

    local maintainer copyright
    maintainer=$(dpkg-deb -f "$deb" Maintainer)
    copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vardek/copyright)
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$copyright" ||
        fail "the copyright file is not in Debian's machine-readable format."
    grep -qx 'License: Expat' <<<"$copyright" || fail "the copyright file names no Expat (MIT) licence."
    grep -qxF "Upstream-Contact: $maintainer" <<<"$copyright" ||
        fail "the copyright file's contact is not the package's maintainer '$maintainer'."
    echo "copyright: machine-readable, Expat; maintainer: $maintainer"
}

run_lintian() {
    echo "== lintian"
    local status=0
    lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 || status=$?
    grep -v '^running with root privileges' "$work/lintian.txt" || true
    [ "$status" -eq 0 ] || fail "lintian reports errors for $(basename "$deb") (exit $status)."
}

install_package() {
    dpkg-query -W -f='${Status}' vardek 2>/dev/null | grep -q 'ok installed' &&
        fail "a vardek package is installed already; remove it first, as this test removes its own."
    echo "== installing"
    installed=yes
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "apt-get install $(basename "$deb") failed."; }
}

# The WAV holds sound when its samples (after the 44-byte header) take more
# than one value: the speaker pin moved.
check_wav_has_sound() {
    local wav=$1 size levels
    size=$(stat -c %s "$wav")
    [ "$size" -gt 44 ] || fail "$wav holds no samples ($size bytes)."
    levels=$(tail -c +45 "$wav" | od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$' | sort -u | wc -l)
    [ "$levels" -ge 2 ] || fail "$wav is silent: every sample has one level."
    echo "$wav: $size bytes, $levels sample levels"
}

run_installed_programs() {
    echo "== running the installed programs"
    /usr/bin/vardek --version
    /usr/bin/melotab --version
    # No display: the render must not need one.
    env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/vardek --render "$work/bell.wav" --seconds 3 \
        --press 0.2:0.6 /usr/share/vardek/doorbell.ihx
    check_wav_has_sound "$work/bell.wav"

    env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/melotab --notes -o "$work"
    [ -s "$work/tab_note.txt" ] || fail "melotab --notes wrote no $work/tab_note.txt."
    cmp "$work/tab_note.txt" /usr/share/vardek/tab_note.txt ||
        fail "the installed melotab's tab_note.txt differs from the one the doorbell was built with."
    echo "tab_note.txt written and equal to the doorbell's"
}

find_package
check_contents
run_lintian
install_package
run_installed_programs
echo "test-package: $(basename "$deb") passed"

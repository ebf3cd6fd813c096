#!/usr/bin/env bash
# Refreshes the licence texts that the acknowledgements show (resources/licences/): Debian's
# copyright files of the libraries the application links, and the licence files of the npm
# packages it ships. Run after a library or package changes version, then review the diff.
# Every text must be UTF-8: the acknowledgements show nothing for a file that is not.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/resources/licences"
npm="$root/node_modules"
mkdir -p "$out"

# <file> <Debian package whose /usr/share/doc/<package>/copyright it copies> (Debian 12 names)
debian=(
  "LICENSE-qt6-base.txt libqt6core6"
  "LICENSE-qt6-declarative.txt libqt6qml6"
  "LICENSE-qt6-svg.txt libqt6svg6"
  "LICENSE-ffmpeg.txt libavcodec59"
  "LICENSE-libsndfile.txt libsndfile1"
  "LICENSE-portaudio.txt libportaudio2"
  "LICENSE-jack.txt libjack-jackd2-0"
  "LICENSE-rubberband.txt librubberband2"
  "LICENSE-fftw.txt libfftw3-single3"
  "LICENSE-nlohmann-json.txt nlohmann-json3-dev"
  "LICENSE-libsecret.txt libsecret-1-0"
  "LICENSE-icu.txt libicu72"
  "LICENSE-fluid-soundfont.txt fluid-soundfont-gm"
  "LICENSE-qt6-webchannel.txt libqt6webchannel6"
  "LICENSE-qt6-webengine.txt libqt6webenginecore6"
  "LICENSE-glib.txt libglib2.0-0"
  "LICENSE-libudev.txt libudev1"
  "LICENSE-pocketsphinx.txt libpocketsphinx3"
  "LICENSE-sphinxbase.txt libsphinxbase3"
)

# <file> <Debian packages whose copyright files it joins, in this order>: the device sync engine
# (libharmolade_sync) and what it links or builds in.
joined=(
  "NOTICES-harmolade-sync.txt libngtcp2-9 libgnutls30 libsodium23 liburiparser1 libasio-dev"
)

# <file> <path under node_modules>
npm_files=(
  "LICENSE-onnxruntime.txt com.github.asus4.onnxruntime/LICENSE"
  "NOTICES-onnxruntime.txt com.github.asus4.onnxruntime/ThirdPartyNotices.txt"
  "LICENSE-alphatab.txt @coderline/alphatab/LICENSE"
  "LICENSE-bravura.txt @coderline/alphatab/dist/font/Bravura-OFL.txt"
  "LICENSE-lucide.txt lucide-static/LICENSE"
)

check_utf8() {
  if ! iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1; then
    echo "refresh-licences: $1 is not UTF-8" >&2
    exit 1
  fi
}

install_copy() {  # <source> <file name>
  [ -f "$1" ] || { echo "refresh-licences: missing $1" >&2; exit 1; }
  check_utf8 "$1"
  install -m 0644 "$1" "$out/$2"
}

for entry in "${debian[@]}"; do
  read -r file package <<<"$entry"
  install_copy "/usr/share/doc/$package/copyright" "$file"
done

for entry in "${joined[@]}"; do
  read -r file packages <<<"$entry"
  joined_text="$(mktemp)"
  for package in $packages; do
    source="/usr/share/doc/$package/copyright"
    [ -f "$source" ] || { echo "refresh-licences: missing $source" >&2; exit 1; }
    check_utf8 "$source"
    printf '%s\n\n' "==== $package ====" >>"$joined_text"
    cat "$source" >>"$joined_text"
    printf '\n' >>"$joined_text"
  done
  install -m 0644 "$joined_text" "$out/$file"
  rm -f "$joined_text"
done

[ -d "$npm" ] || { echo "refresh-licences: run scripts/setup first (no node_modules)" >&2; exit 1; }
for entry in "${npm_files[@]}"; do
  read -r file path <<<"$entry"
  install_copy "$npm/$path" "$file"
done

# alphaTab lists the libraries built into it in a template header; keep that list, without the
# template's own lines and the minifier's markers.
header="$npm/@coderline/alphatab/LICENSE.header"
check_utf8 "$header"
sed -n '/^Integrated Libraries:/,$p' "$header" | grep -v -E '^@(preserve|license)' \
  > "$out/LICENSE-alphatab-libraries.txt"
[ -s "$out/LICENSE-alphatab-libraries.txt" ] || { echo "refresh-licences: no library list in $header" >&2; exit 1; }

echo "refresh-licences: $(ls "$out" | wc -l) files in $out"

#!/usr/bin/env bash
# Installs, from Debian's packages, what Emblora needs to build, run and test.
# Safe to run again: only missing packages are installed.
set -euo pipefail

EMBLORA_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  # scripts/check-format
  clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-l10n-tools
  libqt6svg6 libgl-dev libvulkan-dev
  libminizip-dev libdeflate-dev libsimdjson-dev libheif-dev libpoppler-qt6-dev libgif-dev libpng-dev zlib1g-dev libjpeg-dev librsvg2-dev
  libbenchmark-dev lib2geom-dev libboost-dev
  fontconfig libfontconfig-dev fonts-dejavu-core fonts-liberation2 fonts-urw-base35
  # the brand sheet: CMYK through LittleCMS and Ghostscript's default CMYK profile (libgs-common), font licences
  liblcms2-dev libgs-common libfreetype-dev
  # typography suggestions: display, rounded, geometric, script and old-style faces
  fonts-lobstertwo fonts-dancingscript fonts-kaushanscript fonts-bebas-neue fonts-league-spartan fonts-comfortaa
  fonts-ebgaramond
  shared-mime-info desktop-file-utils
  # reads EPS files added to a canvas
  ghostscript
)
# Independent readers that the tests use to check our output, plus a real display for screenshots.
EMBLORA_TEST_PACKAGES=(
  librsvg2-bin poppler-utils ghostscript imagemagick libheif-examples libxml2-utils
  xvfb xauth xdotool
  # xrandr: splits a test display into two screens side by side
  x11-xserver-utils
  # SVG drawings written by other programs, for the real-world import check (gnome-nibbles and tali: root
  # sizes in mm, cm and pt without a view box)
  tango-icon-theme desktop-base adwaita-icon-theme gnome-devel-docs gnome-nibbles tali
  # faces for the scripts that the text import shapes (Devanagari, Bengali, Thai, Chinese; DejaVu has Arabic
  # and Hebrew)
  fonts-lohit-deva fonts-lohit-beng-bengali fonts-tlwg-loma-otf fonts-droid-fallback
)

# The fuzzers' compiler and its libFuzzer runtime (scripts/fuzz).
EMBLORA_FUZZ_PACKAGES=(clang libclang-rt-dev)

want=("${EMBLORA_BUILD_PACKAGES[@]}")
for option in "$@"; do
  case "$option" in
    --with-test-tools) want+=("${EMBLORA_TEST_PACKAGES[@]}") ;;
    --with-fuzz-tools) want+=("${EMBLORA_FUZZ_PACKAGES[@]}") ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The clip-art library's icon sets are fetched with npm at build time. Any npm will do: a machine that
# has Node.js from elsewhere already has one, and Debian's npm would conflict with that Node.js.
if ! command -v npm >/dev/null; then
  missing+=(npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root or sudo." >&2; exit 1; }
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

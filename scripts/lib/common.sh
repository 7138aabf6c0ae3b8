# Shared helpers of the project's scripts. Source it; do not run it.
set -euo pipefail

KX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Prints the comment block at the top of the script that sources this file (its
# usage: what it does, its options and variables) and exits, when the first
# argument is -h or --help. Every script calls it before anything else.
kx_script_help() {
  case "${1:-}" in
    -h|--help) ;;
    *) return 0 ;;
  esac
  awk 'NR == 1 && /^#!/ { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
  exit 0
}

# Debian packages the build and the tests need.
KX_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libssl-dev libsqlite3-0 sqlite3
  # The text service's fcitx5 input-method addon and its in-process and D-Bus tests.
  fcitx5 libfcitx5core-dev libfcitx5utils-dev libfcitx5config-dev fcitx5-modules-dev dbus-daemon python3-gi
  # The end-to-end test: real GTK 3 and Qt 6 text editors on a virtual X
  # display, typed into with xdotool through fcitx5's own input-method modules.
  xvfb xdotool fcitx5-frontend-gtk3 gir1.2-gtk-3.0 fcitx5-frontend-qt6 python3-pyqt6
  # The candidate window and the badge (Qt 6) and a small CJK font for their snapshots.
  qt6-base-dev fonts-wqy-microhei
  # fontconfig chooses an installed Chinese font where the configured one is missing.
  libfontconfig-dev
  # Rebuilds of a tree, and build trees side by side, reuse earlier compiles.
  ccache
  # The allocator of the engine's programs (a key allocates and frees many
  # small blocks; the C library's heap spends a fifth of the time there).
  libjemalloc-dev
  # The language-model bridge's tests build their small model graphs with onnx
  # (called as /usr/bin/python3); ONNX Runtime itself comes from npm (nodejs).
  python3-onnx nodejs
  # A linker much faster than the system's on the large sanitized programs.
  lld
  # The format and lint checks (scripts/format, scripts/tidy): version 14, whose
  # layout .clang-format describes.
  clang-format clang-tidy
)

# Debian packages the benchmarks need besides the build's: libime's pinyin
# engine and its data, for the peer benchmark kx_libime_key_bench, which a
# tree with the benchmarks builds with the others.
KX_BENCH_PACKAGES=(libimepinyin-dev libime-data libime-data-language-model)

# Debian packages of the training tools (scripts/build-training-data,
# scripts/train-models, scripts/train-char-lm): XGBoost for Python, pdftotext,
# Node for pinyin-pro (npm comes with Node here), and PyTorch for the character
# language model. libopenblas0-pthread comes first: without it torch falls back
# to the reference BLAS, which is over ten times slower. poppler-data holds the
# CJK character maps pdftotext needs: without it most of the Chinese PDFs read
# as nothing, and the training text differs between machines.
KX_TRAIN_PACKAGES=(python3-xgboost poppler-utils poppler-data nodejs libopenblas0-pthread python3-torch)

kx_missing_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]:-}"
}

# Installs the given Debian packages when any is missing. As root it runs
# apt-get itself; otherwise it prints the exact command and fails.
kx_ensure_packages() {
  local missing
  missing="$(kx_missing_packages "$@")"
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: $missing" >&2
    echo "Run: sudo apt-get update && sudo apt-get install -y --no-install-recommends $missing" >&2
    return 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
}

# Parallel build jobs: one per core, fewer when memory is short (a sanitized
# compile or link of a test program takes up to about 1 GB).
# CMAKE_BUILD_PARALLEL_LEVEL, when set, is the count (a shared machine).
kx_jobs() {
  local cores avail_kb by_memory
  if [[ "${CMAKE_BUILD_PARALLEL_LEVEL:-}" =~ ^[1-9][0-9]*$ ]]; then
    echo "$CMAKE_BUILD_PARALLEL_LEVEL"
    return
  fi
  cores="$(nproc 2>/dev/null || echo 2)"
  avail_kb="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)"
  if [ -n "$avail_kb" ]; then
    by_memory=$(( avail_kb / (1536 * 1024) ))
    [ "$by_memory" -lt 1 ] && by_memory=1
    [ "$by_memory" -lt "$cores" ] && cores="$by_memory"
  fi
  echo "$cores"
}

# Configures and builds one build tree. $1: build folder, the rest: cmake options.
kx_build() {
  local dir="$1"; shift
  cmake -S "$KX_ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$(kx_jobs)"
}

# The C++ sources scripts/format and scripts/tidy cover, one a line relative to
# the root: the tracked .h and .cpp files of src/, tools/ and bench/ except the
# generated tables (a "// Generated" line among a file's first five), whose
# layout is their generator's and which a regeneration would write back.
kx_cxx_sources() {
  local all generated
  all="$(git -C "$KX_ROOT" ls-files -- 'src/*.h' 'src/*.cpp' 'tools/*.h' 'tools/*.cpp' 'bench/*.h' 'bench/*.cpp')"
  [ -n "$all" ] || return 0
  generated="$(cd "$KX_ROOT" && echo "$all" | xargs awk 'FNR > 5 { nextfile } /^\/\/ Generated/ { print FILENAME; nextfile }')"
  if [ -n "$generated" ]; then
    echo "$all" | grep -vxF -e "$generated"
  else
    echo "$all"
  fi
}

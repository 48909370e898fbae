#!/usr/bin/env bash
# Sets a Debian or Ubuntu machine up for parle and takes the README's first steps: installs
# the Debian packages the build needs that are missing, builds the programs and the sample
# disk (the programs preset, in build/default) and patches the sample with parle fix.
#
# usage: ./setup.sh [--tests]
#   --tests   also install what the tests need (cmake --workflow --preset default)
#
# The packages are installed with apt-get, directly as root and through sudo otherwise.
# Where neither can be done, or the system has no dpkg-query and apt-get, one line names the
# packages to install and the script stops with status 1, having changed nothing.
#
# Only bash's own commands are used besides the package tools, id, sudo and the build, so
# that the test (tests/setup_test.sh) can run it with stand-ins for all of them.
set -euo pipefail

usage="usage: ./setup.sh [--tests]"
build_packages=(cmake ninja-build g++ zlib1g-dev nlohmann-json3-dev)
test_packages=(libgtest-dev mtools dosfstools mame-tools python3 zip)
build_command="cmake --preset programs && cmake --build --preset programs"

packages=("${build_packages[@]}")
for arg in "$@"; do
  case $arg in
    --tests) packages+=("${test_packages[@]}") ;;
    -h | --help)
      echo "$usage"
      exit 0
      ;;
    *)
      echo "$usage" >&2
      exit 2
      ;;
  esac
done

# The build and the sample are where the README says: in build/default beside this script.
here=${BASH_SOURCE[0]%/*}
[[ $here != "${BASH_SOURCE[0]}" ]] || here=.
cd "$here"

# run COMMAND...: shows the command, as the README would write it, then runs it.
run() {
  echo "+ $*"
  "$@"
}

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "setup.sh: no dpkg-query and apt-get here: install what Debian calls ${packages[*]}" \
    "with your system's package manager, then run: $build_command" >&2
  exit 1
fi

# A package counts as present when dpkg has it installed; one that was removed with its
# configuration kept ("config-files") or half installed is missing.
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) || status=
  [[ $status == installed ]] || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
  if [[ $(id -u) == 0 ]]; then
    as_root=()
  elif command -v sudo >/dev/null; then
    as_root=(sudo)
  else
    echo "setup.sh: the build needs ${missing[*]}: install them as root" \
      "(apt-get install ${missing[*]}), then run ./setup.sh again" >&2
    exit 1
  fi
  run "${as_root[@]}" apt-get update
  run "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The presets need CMake 3.25; older releases (Debian 11, Ubuntu 22.04) have an older one.
cmake_version=$(cmake --version)
if [[ $cmake_version =~ ([0-9]+)\.([0-9]+)\.[0-9]+ ]] &&
  ((BASH_REMATCH[1] < 3 || (BASH_REMATCH[1] == 3 && BASH_REMATCH[2] < 25))); then
  echo "setup.sh: this is CMake ${BASH_REMATCH[0]}; the presets need 3.25 or later" \
    "(Debian 12, Ubuntu 23.04, or a backport)" >&2
  exit 1
fi

run cmake --preset programs
run cmake --build --preset programs
run build/default/tools/parle fix build/default/sample/K7_Wealdmor.fdi

#!/usr/bin/env bash
# setup.sh on made-up machines: what it installs, with which apt-get arguments and as whom,
# what it builds, and the one line it prints where it cannot install.
# Usage: setup_test.sh SETUP-SCRIPT
#
# Each case runs a copy of the script in a folder of its own, with PATH holding stand-ins
# alone: dpkg-query (the packages listed in INSTALLED are installed, those in REMOVED were
# removed with their configuration kept, any other is unknown), id (-u prints UID_), sudo,
# apt-get (exits with APT_STATUS), cmake (--version prints CMAKE_VERSION) and
# build/default/tools/parle. sudo, apt-get, cmake (but for --version) and parle write their
# command lines to a log, the one record of what was installed and built; sudo then runs the
# command it was given. A stand-in left out of TOOLS is not there at all.
# shellcheck disable=SC2016 # the stand-ins' bodies are written out unexpanded, on purpose
set -u
script=$1
failures=0
all_build="cmake ninja-build g++ zlib1g-dev nlohmann-json3-dev"
build="cmake --preset programs
cmake --build --preset programs
parle fix build/default/sample/K7_Wealdmor.fdi"

# stand_in NAME BODY: an executable NAME in the stand-ins' folder that runs BODY.
stand_in() {
  printf '#!%s\n%s\n' "$BASH" "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}

# check NAME EXPECTED-STATUS EXPECTED-LOG EXPECTED-STANDARD-ERROR [ARGUMENT...]
# with UID, INSTALLED, REMOVED, TOOLS and CMAKE_VERSION set for the case.
check() {
  local name=$1 want_status=$2 want_log=$3 want_err=$4
  shift 4
  local root
  root=$(mktemp -d)
  bin=$root/bin
  mkdir -p "$bin" "$root/repo/build/default/tools"
  cp "$script" "$root/repo/setup.sh"
  for tool in $TOOLS; do
    case $tool in
      dpkg-query)
        # Only the form setup.sh asks for: -W -f='${db:Status-Status}' PACKAGE.
        stand_in dpkg-query '[ "$1 $2" = "-W -f=\${db:Status-Status}" ] || { echo "unexpected: $*" >&2; exit 2; }
for p in $INSTALLED; do [ "$p" = "$3" ] && { printf installed; exit 0; }; done
for p in $REMOVED; do [ "$p" = "$3" ] && { printf config-files; exit 0; }; done
echo "dpkg-query: no packages found matching $3" >&2; exit 1' ;;
      id) stand_in id '[ "$*" = -u ] && echo "$FAKE_UID"' ;;
      sudo) stand_in sudo 'echo "sudo $*" >>"$LOG"; exec "$@"' ;;
      apt-get) stand_in apt-get 'echo "apt-get $*" >>"$LOG"; exit "$APT_STATUS"' ;;
      cmake) stand_in cmake '[ "$*" = --version ] && { echo "cmake version $CMAKE_VERSION"; exit 0; }
echo "cmake $*" >>"$LOG"' ;;
    esac
  done
  # The log takes the program's name alone.
  printf '#!%s\necho "parle $*" >>"$LOG"\n' "$BASH" >"$root/repo/build/default/tools/parle"
  chmod +x "$root/repo/build/default/tools/parle"

  local status
  (cd "$root" && LOG=$root/log FAKE_UID=$UID_ INSTALLED=$INSTALLED REMOVED=$REMOVED \
    CMAKE_VERSION=$CMAKE_VERSION APT_STATUS=${APT_STATUS:-0} PATH=$bin \
    "$BASH" repo/setup.sh "$@" >"$root/out" 2>"$root/err")
  status=$?
  local log err
  log=$(cat "$root/log" 2>/dev/null)
  err=$(<"$root/err")
  if [[ $status != "$want_status" || $log != "$want_log" || $err != "$want_err" ]]; then
    echo "FAIL: $name: status $status (expected $want_status)"
    echo "  log:"$'\n'"$log"$'\n'"  expected:"$'\n'"$want_log"
    echo "  standard error: $err"$'\n'"  expected:       $want_err"
    failures=$((failures + 1))
  fi
  rm -rf "$root"
}

every="dpkg-query id sudo apt-get cmake"
CMAKE_VERSION=3.25.1
REMOVED=

# Everything present: nothing installed, not even through sudo; the build and the fix run.
UID_=1000 INSTALLED="$all_build" TOOLS=$every
check "all present" 0 "$build" ""

# Some missing, as root: apt-get directly, the missing ones alone, in the script's order.
# A package removed with its configuration kept counts as missing.
UID_=0 INSTALLED="cmake ninja-build g++" REMOVED=zlib1g-dev TOOLS="dpkg-query id apt-get cmake"
check "missing, as root" 0 "apt-get update
apt-get install -y --no-install-recommends zlib1g-dev nlohmann-json3-dev
$build" ""
REMOVED=

# Missing, not root, sudo there: the same apt-get commands through sudo.
UID_=1000 INSTALLED="cmake ninja-build g++ zlib1g-dev" TOOLS=$every
check "missing, sudo" 0 "sudo apt-get update
apt-get update
sudo apt-get install -y --no-install-recommends nlohmann-json3-dev
apt-get install -y --no-install-recommends nlohmann-json3-dev
$build" ""

# Missing, not root, no sudo: one line naming them; nothing installed or built.
UID_=1000 INSTALLED="cmake ninja-build g++" TOOLS="dpkg-query id apt-get cmake"
check "missing, no sudo" 1 "" "setup.sh: the build needs zlib1g-dev nlohmann-json3-dev: install them as root (apt-get install zlib1g-dev nlohmann-json3-dev), then run ./setup.sh again"

# Not Debian-like: one line naming every package.
UID_=1000 INSTALLED='' TOOLS="id sudo cmake"
check "no dpkg-query or apt-get" 1 "" "setup.sh: no dpkg-query and apt-get here: install what Debian calls cmake ninja-build g++ zlib1g-dev nlohmann-json3-dev with your system's package manager, then run: cmake --preset programs && cmake --build --preset programs"

# --tests: the tests' packages too.
UID_=0 INSTALLED="$all_build libgtest-dev python3" TOOLS=$every
check "--tests, as root" 0 "apt-get update
apt-get install -y --no-install-recommends mtools dosfstools mame-tools zip
$build" "" --tests
UID_=1000 INSTALLED="cmake" TOOLS="dpkg-query id apt-get cmake"
check "--tests, no sudo" 1 "" "setup.sh: the build needs ninja-build g++ zlib1g-dev nlohmann-json3-dev libgtest-dev mtools dosfstools mame-tools python3 zip: install them as root (apt-get install ninja-build g++ zlib1g-dev nlohmann-json3-dev libgtest-dev mtools dosfstools mame-tools python3 zip), then run ./setup.sh again" --tests

# apt-get fails: nothing is built, and its status is the script's.
UID_=0 INSTALLED="cmake" APT_STATUS=100 TOOLS=$every
check "apt-get fails" 100 "apt-get update" ""
APT_STATUS=0

# A CMake older than the presets: one line, nothing built.
UID_=1000 INSTALLED="$all_build" CMAKE_VERSION=3.22.1 TOOLS=$every
check "CMake 3.22" 1 "" "setup.sh: this is CMake 3.22.1; the presets need 3.25 or later (Debian 12, Ubuntu 23.04, or a backport)"
CMAKE_VERSION=3.25.1

# An unknown option: the usage line, status 2, nothing asked of the system.
UID_=1000 INSTALLED='' TOOLS=$every
check "unknown option" 2 "" "usage: ./setup.sh [--tests]" --test

if ((failures > 0)); then
  exit 1
fi

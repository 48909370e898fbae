#!/usr/bin/env bash
# Smoke test of the Windows programs under Wine, against the Linux build as the referee.
#
# usage: tests/wine/smoke.sh [LINUX-BUILD [WINDOWS-BUILD]]    (build/default, build/windows)
#
# Takes the programs out of the Windows zip (cpack -G ZIP in WINDOWS-BUILD), as a user
# would, and checks that they need no DLL beside them. Then runs the same commands with
# the Linux programs in one folder and the Windows ones under Wine in another, both
# starting from the sample disk: after every command the standard output and the exit
# status must be the same bytes, and so must every file in the two folders (an image
# saved, an image left alone, no temporary file left behind). The commands cover every
# program, the overwrite prompt answered y and n, images whose names are Japanese, and
# parle's info, fix and dump on every form of the sample the build made, and parle given
# an image alone (as Explorer starts it for an image dropped onto it). Then, on Windows
# alone: a save over a read-only output (refused, the file as it was), a save to the NUL
# device, a reserved device name as an image (refused, not read), and parle, a patch
# program and a dump program in a console window of their own, which wait for Enter, and
# in a console shared with cmd or with their output redirected, which do not.
#
# The zip itself: README-Windows.txt in place of README.md, in CRLF lines of UTF-8 with
# a byte-order mark; every program's version information, and parle.exe's icon.
#
# Wine starts in a new prefix in a temporary folder, with no display and no standard
# input; each program runs once. Needs wine64 (or wine), the MinGW-w64 objdump for the
# DLL check and windres for the resources (binutils-mingw-w64), and script (util-linux)
# for the pseudo-terminal.
set -euo pipefail

linux=$(realpath "${1:-build/default}")
windows=$(realpath "${2:-build/windows}")
started=$SECONDS

wine=${WINE:-}
if [ -z "$wine" ]; then
  for candidate in "$(command -v wine64 || true)" /usr/lib/wine/wine64 "$(command -v wine || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      wine=$candidate
      break
    fi
  done
fi
if [ -z "$wine" ]; then
  echo "smoke: no wine64 found; install the wine64 package" >&2
  exit 1
fi
wineserver=$(dirname "$(realpath "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
objdump=${MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}
windres=${MINGW_WINDRES:-x86_64-w64-mingw32-windres}

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  if [ -n "$wineserver" ] && [ -d "$WINEPREFIX" ]; then "$wineserver" -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# ok WHAT FAILURES-BEFORE: reports a check that added no failure.
ok() {
  if [ "$failures" -eq "$2" ]; then echo "ok $1"; fi
}

# --- The zip ---------------------------------------------------------------------------
zips=("$windows"/parle-*-win64.zip)
[ -f "${zips[0]}" ] || { echo "smoke: no parle-*-win64.zip in $windows (cpack -G ZIP)" >&2; exit 1; }
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "${zips[0]}")
bin=$(echo "$work"/zip/parle-*-win64)
patch_tools=(parlefix-fdi parlefix-fdi2 parlefix-fdi3 parlefix-xdf parlefix-xdf2 parlefix-xdf3)
dump_tools=(parledump-fdi parledump-xdf)
for name in parle.exe "${patch_tools[@]/%/.exe}" "${dump_tools[@]/%/.exe}" README-Windows.txt LICENSE CHANGELOG.md \
  parle.txt parlefix.txt parledump.txt; do
  [ -f "$bin/$name" ] || fail "the zip has no $name"
done
[ ! -e "$bin/README.md" ] || fail "the zip holds the developers' README.md"
if ls "$bin" | grep -qi '\.dll$'; then fail "the zip holds a DLL"; fi
# Every DLL a program imports must come with Windows itself.
for exe in "$bin"/*.exe; do
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | shell32.dll) ;;
      *) fail "$(basename "$exe") needs $dll, which Windows does not have" ;;
    esac
  done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

# README-Windows.txt as Notepad reads it best: UTF-8 with a byte-order mark, every line
# ended by CR LF (a CR nowhere else), the release number filled in, and parle.html named
# only where the zip holds it.
before=$failures
readme=$bin/README-Windows.txt
version=$(basename "${zips[0]}" -win64.zip)
version=${version#parle-}
if [ -f "$readme" ]; then
  [ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README-Windows.txt: no UTF-8 byte-order mark"
  [ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "README-Windows.txt: the last line has no CR LF"
  bad=$(LC_ALL=C grep -n -v $'\r$' "$readme" || true)
  [ -z "$bad" ] || { fail "README-Windows.txt: lines that end in LF alone"; head -n 3 <<<"$bad"; }
  bad=$(LC_ALL=C grep -n $'\r.' "$readme" || true)
  [ -z "$bad" ] || { fail "README-Windows.txt: a CR inside a line"; head -n 3 <<<"$bad"; }
  iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "README-Windows.txt: not valid UTF-8"
  grep -q "parle $version for Windows" "$readme" || fail "README-Windows.txt: no 'parle $version for Windows' line"
  if grep -n '@[A-Z_]*@\|\[/\?web-page\]' "$readme"; then fail "README-Windows.txt: a placeholder left in"; fi
  if grep -q parle.html "$readme" && [ ! -f "$bin/parle.html" ]; then
    fail "README-Windows.txt names parle.html, which the zip does not hold"
  fi
fi
ok "README-Windows.txt: UTF-8 with a byte-order mark, CR LF lines" "$before"

# The resources, as windres reads them back from the programs: parle.exe's icon (16, 32
# and 48 pixels) and every program's version information, the release number in it.
before=$failures
IFS=. read -r major minor patch <<<"$version"
for exe in "$bin"/*.exe; do
  name=$(basename "$exe")
  rc=$("$windres" -J coff -O rc -i "$exe" 2>&1) || { fail "$name: windres cannot read its resources"; continue; }
  for line in "FILEVERSION $major, $minor, $patch, 0" "PRODUCTVERSION $major, $minor, $patch, 0" \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
    "VALUE \"ProductName\", \"parle\"" "VALUE \"OriginalFilename\", \"$name\"" \
    "VALUE \"LegalCopyright\", \"$(grep -m 1 '^Copyright (c) ' "$bin/LICENSE")\"" \
    "VALUE \"FileDescription\", \"${name%.exe}: "; do
    grep -qF -- "$line" <<<"$rc" || fail "$name: its version information has no '$line'"
  done
  if [ "$name" = parle.exe ]; then
    grep -qF 'VALUE "FileDescription", "parle: patch and read Wealdmoor disk images"' <<<"$rc" ||
      fail "parle.exe: not its description"
    grep -qF '/* RT_GROUP_ICON */' <<<"$rc" || fail "parle.exe: no icon"
    for size in '\020\020' '\040\040' '\060\060'; do
      grep -qF "\"$size\\000\\000\", 1, 32," <<<"$rc" || fail "parle.exe: no icon of $size (octal) pixels"
    done
  elif grep -qF RT_GROUP_ICON <<<"$rc"; then
    fail "$name: an icon, which only parle.exe should have"
  fi
done
ok "resources: version information $version, parle.exe's icon" "$before"

# --- Wine -------------------------------------------------------------------------------
"$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
prefix_ready=$SECONDS

# Both folders start from the sample disk and a copy of it under a Japanese name.
mkdir "$work/lin" "$work/win" "$work/out"
for dir in "$work/lin" "$work/win"; do
  cp "$linux/sample/K7_Wealdmor.fdi" "$linux/sample/k7-wealdmoor.xdf" "$dir/"
  cp "$linux/sample/K7_Wealdmor.fdi" "$dir/日本語.fdi"
  cp "$linux/sample/k7-wealdmoor.xdf" "$dir/ウィールドムーア.xdf"
  mkdir "$dir/sub"
done

# run_in DIR INPUT OUT PROGRAM ARGS...: runs PROGRAM in DIR with INPUT ("-" for none) as
# its standard input and its standard output in OUT; prints the exit status.
run_in() {
  local dir=$1 input=$2 out=$3 status=0
  shift 3
  if [ "$input" = - ]; then
    (cd "$dir" && "$@" </dev/null >"$out" 2>>"$work/stderr") || status=$?
  else
    (cd "$dir" && printf '%s' "$input" | "$@" >"$out" 2>>"$work/stderr") || status=$?
  fi
  echo "$status"
}

# same INPUT PROGRAM ARGS...: one command on both systems, compared.
step=0
same() {
  local input=$1 program=$2 lin_status win_status before=$failures
  shift 2
  step=$((step + 1))
  local what="step $step: $program $*"
  lin_status=$(run_in "$work/lin" "$input" "$work/out/$step.lin" "$linux/tools/$program" "$@")
  win_status=$(run_in "$work/win" "$input" "$work/out/$step.win" "$wine" "$bin/$program.exe" "$@")
  [ "$lin_status" = "$win_status" ] || fail "$what: exit status $win_status on Windows, $lin_status on Linux"
  if ! cmp -s "$work/out/$step.lin" "$work/out/$step.win"; then
    fail "$what: standard output differs"
    diff <(od -c "$work/out/$step.lin") <(od -c "$work/out/$step.win") | head -n 10 || true
  fi
  if ! diff -r "$work/lin" "$work/win" >"$work/out/$step.tree"; then
    fail "$what: the folders differ afterwards"
    head -n 10 "$work/out/$step.tree"
  fi
  ok "$what (status $win_status)" "$before"
}

# Every program on the sample disk, by its default image name and by one given.
same - parlefix-fdi                        # writes K7_Wealdmor.NEW.fdi
same y parlefix-fdi2                       # asks, y: replaces it
same n parlefix-fdi3                       # asks, n: leaves it
same - parlefix-xdf -o rev1.xdf
same - parlefix-xdf2 k7-wealdmoor.xdf --write rev2.xdf
same - parlefix-xdf3                       # writes k7-wealdmoor.NEW.xdf
same - parledump-fdi
same - parledump-xdf --print-offset rev2.xdf
same - parledump-fdi missing.fdi           # "ERROR: read disk image ..."
same - parlefix-xdf3 -o sub/rev3.xdf       # saved in a folder below
same - parlefix-xdf3 -o nowhere/rev3.xdf   # a folder that is not there: "open error"
# Japanese names: opened, written, printed.
same - parlefix-fdi3 日本語.fdi
same yes parlefix-fdi 日本語.fdi           # "already exists '日本語.NEW.fdi'", y
same - parlefix-xdf2 ウィールドムーア.xdf -o 書き出し.xdf
same - parledump-xdf 書き出し.xdf

# parle on every form of the sample the build made: info, fix and dump, each compared.
for image in "$linux"/sample/K7_Wealdmor.* "$linux"/sample/k7-wealdmoor.*; do
  name=$(basename "$image")
  cp "$image" "$work/lin/form-$name"
  cp "$image" "$work/win/form-$name"
  same - parle info "form-$name"
  same - parle fix -o "fixed-$name" "form-$name"
  same - parle dump "form-$name"
done
same - parle dump --sjis --print-offset 日本語.fdi
same - parle info --json 日本語.fdi ウィールドムーア.xdf
# An image alone, as Explorer hands over one dropped onto parle.exe: info, then the offer
# to fix it, here answered from a pipe.
cp "$linux/sample/k7-wealdmoor.xdf" "$work/lin/dropped.xdf"
cp "$linux/sample/k7-wealdmoor.xdf" "$work/win/dropped.xdf"
same y parle dropped.xdf
same - parle dropped.NEW.xdf               # patched already: nothing offered

# --- Windows alone ----------------------------------------------------------------------
# A read-only output: the save is refused after the y, and the file stays as it was.
before=$failures
mkdir "$work/ro"
cp "$linux/sample/K7_Wealdmor.fdi" "$work/ro/"
cp "$linux/sample/k7-wealdmoor.xdf" "$work/ro/keep.fdi"
chmod a-w "$work/ro/keep.fdi"
status=$(run_in "$work/ro" y "$work/out/ro" "$wine" "$bin/parlefix-fdi.exe" -o keep.fdi)
expected=$'already exists \'keep.fdi\'\noverwrite ? (Y or N): open error \'keep.fdi\'\nERROR: write disk image \'keep.fdi\''
[ "$status" = 1 ] || fail "read-only output: exit status $status, not 1"
[ "$(tail -n 3 "$work/out/ro")" = "$expected" ] || { fail "read-only output: the last lines differ"; tail -n 3 "$work/out/ro"; }
cmp -s "$work/ro/keep.fdi" "$linux/sample/k7-wealdmoor.xdf" || fail "read-only output: the file was changed"
[ "$(ls -A "$work/ro" | wc -l)" = 2 ] || { fail "read-only output: files left behind"; ls -A "$work/ro"; }
ok "read-only output refused (status $status)" "$before"

# The NUL device: written in place, as /dev/null on Linux.
before=$failures
status=$(run_in "$work/ro" y "$work/out/nul" "$wine" "$bin/parlefix-fdi3.exe" -o NUL)
[ "$status" = 0 ] || fail "NUL: exit status $status, not 0"
[ "$(tail -n 1 "$work/out/nul")" = "overwrite ? (Y or N): completed" ] || { fail "NUL: the last line differs"; tail -n 1 "$work/out/nul"; }
[ "$(ls -A "$work/ro" | wc -l)" = 2 ] || { fail "NUL: files left behind"; ls -A "$work/ro"; }
ok "save to NUL (status $status)" "$before"

# parle's own line for a save over a read-only output.
before=$failures
status=$(run_in "$work/ro" - "$work/out/parle-ro" "$wine" "$bin/parle.exe" fix -f -o keep.fdi K7_Wealdmor.fdi)
[ "$status" = 1 ] || fail "parle, read-only output: exit status $status, not 1"
grep -qF "parle: keep.fdi: cannot save: the file is read-only; make it writable or choose another output" \
  "$work/stderr" ||
  fail "parle, read-only output: no line saying so"
cmp -s "$work/ro/keep.fdi" "$linux/sample/k7-wealdmoor.xdf" || fail "parle, read-only output: the file was changed"
[ "$(ls -A "$work/ro" | wc -l)" = 2 ] || { fail "parle, read-only output: files left behind"; ls -A "$work/ro"; }
ok "parle: read-only output refused (status $status)" "$before"

# A reserved device name, even with an extension (aux.d88 opens the AUX device), is
# refused at once with what it is, never read; a hang ends at the time limit.
before=$failures
status=$(run_in "$work/ro" - "$work/out/parle-aux" timeout 60 "$wine" "$bin/parle.exe" info aux.d88)
[ "$status" = 1 ] || fail "parle, aux.d88: exit status $status, not 1"
grep -qF "parle: aux.d88: is a device, not a disk image" "$work/stderr" || fail "parle, aux.d88: no line saying so"
ok "parle: a reserved device name refused (status $status)" "$before"

# A console window of the program's own, as Explorer opens one for an image dropped onto
# a program or for a program double-clicked: under a pseudo-terminal Wine gives the
# program a console that lists it alone, and the programs wait for Enter before they
# end. Keys are sent only once the console shows what they answer (Wine draws spaces as
# cursor moves, so the text is compared without them).
shown() {
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/out/console" | tr -d ' \r\n' | grep -qF "$1"
}
waits_for() {
  local tenths
  for ((tenths = 0; tenths < 600; tenths++)); do
    shown "$1" && return 0
    if [ -e "$work/ended" ]; then
      shown "$1" && return 0
      fail "console: '$1' never appeared; the program ended"
      return 1
    fi
    sleep 0.1
  done
  fail "console: '$1' never appeared"
  return 1
}
# in_console DIR COMMAND -- [TEXT KEYS]...: runs the shell COMMAND in DIR under a
# pseudo-terminal, typing each KEYS once TEXT is shown and the program, given a moment,
# has not ended (it must be waiting for those keys). Its standard input stays open until
# it ends, so no end of input stands in for a key; one that waits for more than it is
# given is stopped after 60 s (status 124). The exit status in $console_status.
in_console() {
  local dir=$1 command=$2
  shift 3
  rm -f "$work/keys" "$work/ended"
  mkfifo "$work/keys"
  : >"$work/out/console"
  (
    status=0
    cd "$dir" && timeout 60 script -qefc "$command" /dev/null <"$work/keys" >"$work/out/console" 2>&1 || status=$?
    echo "$status" >"$work/ended"
  ) &
  local console=$!
  exec 3>"$work/keys"
  while [ $# -ge 2 ]; do
    waits_for "$1" || break
    sleep 0.5
    if [ -e "$work/ended" ]; then
      fail "console: the program ended at '$1' instead of waiting for a key"
      break
    fi
    (trap '' PIPE && printf '%s' "$2" >&3) 2>/dev/null || true
    shift 2
  done
  wait "$console" || true
  exec 3>&-
  console_status=$(cat "$work/ended")
}
# own_console DIR PROGRAM ARGS... -- [TEXT KEYS]...: PROGRAM (from the zip) with ARGS in a
# console of its own, in DIR.
own_console() {
  local dir=$1 program=$2 args=()
  shift 2
  while [ "$1" != -- ]; do
    args+=("$1")
    shift
  done
  in_console "$dir" "$(printf '%q ' "$wine" "$bin/$program" "${args[@]}")" "$@"
}

# An image dropped onto parle.exe: info, the offer declined with n, the text declined
# too, Enter awaited.
before=$failures
own_console "$work/ro" parle.exe K7_Wealdmor.fdi -- "fixitwithrevision3andsaveitas'K7_Wealdmor.NEW.fdi'?[y/N]" \
  $'n\r' "savetheconversationtextas'K7_Wealdmor.fdi.txt'?[y/N]" $'n\r' "PressEntertoclosethiswindow." $'\r'
status=$console_status
[ "$status" = 0 ] || fail "image dropped: exit status $status, not 0"
[ ! -e "$work/ro/K7_Wealdmor.NEW.fdi" ] || fail "image dropped: saved after n"
[ ! -e "$work/ro/K7_Wealdmor.fdi.txt" ] || fail "image dropped: text saved after n"
ok "own console, image dropped: info, the offer declined, Enter awaited (status $status)" "$before"

# A usage mistake in a window of its own: the line, then Enter awaited.
before=$failures
own_console "$work/ro" parle.exe inf K7_Wealdmor.fdi -- "(didyoumean'info'?)" "" "PressEntertoclosethiswindow." $'\r'
status=$console_status
[ "$status" = 2 ] || fail "usage mistake: exit status $status, not 2"
ok "own console, usage mistake: the line, Enter awaited (status $status)" "$before"

# parle.exe double-clicked: the help, the hint, Enter awaited.
before=$failures
own_console "$work/ro" parle.exe -- "Tofixadiskimage,dropitontoparle.exe.PressEntertoclosethiswindow." $'\r'
status=$console_status
[ "$status" = 2 ] || fail "double-clicked: exit status $status, not 2"
shown "usage:parleCOMMAND" || fail "double-clicked: no help shown"
ok "own console, double-clicked: the help, Enter awaited (status $status)" "$before"

# The fixed programs in a console of their own: what they always print, then Enter
# awaited; the same exit status and the same saved image as on Linux, whose programs
# make the reference in another folder.
mkdir "$work/own" "$work/ref"
for dir in "$work/own" "$work/ref"; do
  cp "$linux/sample/K7_Wealdmor.fdi" "$linux/sample/k7-wealdmoor.xdf" "$dir/"
done
(cd "$work/ref" && "$linux/tools/parlefix-fdi3" </dev/null >/dev/null &&
  "$linux/tools/parlefix-fdi" -o shared.fdi </dev/null >/dev/null &&
  "$linux/tools/parledump-fdi" </dev/null >dump.txt) || fail "the Linux programs' reference run failed"

# A patch program double-clicked: the patch, "completed", Enter awaited.
before=$failures
own_console "$work/own" parlefix-fdi3.exe -- "completedPressEntertoclosethiswindow." $'\r'
status=$console_status
[ "$status" = 0 ] || fail "patch program double-clicked: exit status $status, not 0"
cmp -s "$work/own/K7_Wealdmor.NEW.fdi" "$work/ref/K7_Wealdmor.NEW.fdi" ||
  fail "patch program double-clicked: not the image Linux saves"
ok "own console, patch program double-clicked: saved, Enter awaited (status $status)" "$before"

# Again, over its output: y and Enter answer the question, and that Enter does not also
# close the window.
before=$failures
own_console "$work/own" parlefix-fdi3.exe -- "overwrite?(YorN):" $'y\r' "completedPressEntertoclosethiswindow." $'\r'
status=$console_status
[ "$status" = 0 ] || fail "patch program, overwrite: exit status $status, not 0"
cmp -s "$work/own/K7_Wealdmor.NEW.fdi" "$work/ref/K7_Wealdmor.NEW.fdi" ||
  fail "patch program, overwrite: not the image Linux saves"
ok "own console, patch program over its output: y, then Enter awaited (status $status)" "$before"

# A dump program with an image dropped onto it: the text, Enter awaited.
before=$failures
own_console "$work/own" parledump-xdf.exe k7-wealdmoor.xdf -- "PressEntertoclosethiswindow." $'\r'
status=$console_status
[ "$status" = 0 ] || fail "dump program, image dropped: exit status $status, not 0"
shown "TOWNE.TLK:" || fail "dump program, image dropped: no text shown"
ok "own console, dump program, image dropped: the text, Enter awaited (status $status)" "$before"

# A dump program that fails: its message, Enter awaited, its status 1 kept.
before=$failures
own_console "$work/own" parledump-fdi.exe missing.fdi -- \
  "ERROR:readdiskimage'missing.fdi'PressEntertoclosethiswindow." $'\r'
status=$console_status
[ "$status" = 1 ] || fail "dump program, no image: exit status $status, not 1"
ok "own console, dump program, no image: the error, Enter awaited (status $status)" "$before"

# In a console shared with cmd, a patch program ends as it always did; no key is typed.
before=$failures
in_console "$work/own" "$(printf '%q ' "$wine" cmd /c "Z:${bin//\//\\}\\parlefix-fdi.exe" -o shared.fdi)" --
status=$console_status
[ "$status" = 0 ] || fail "patch program in cmd's console: exit status $status, not 0"
shown completed || fail "patch program in cmd's console: no 'completed'"
! shown PressEnter || fail "patch program in cmd's console: asked for Enter"
cmp -s "$work/own/shared.fdi" "$work/ref/shared.fdi" || fail "patch program in cmd's console: not the image Linux saves"
ok "console shared with cmd: the patch program ends by itself (status $status)" "$before"

# In a console of its own with its output redirected to a file, a dump program ends as it
# always did, its output the same bytes as on Linux.
before=$failures
in_console "$work/own" "$(printf '%q ' "$wine" "$bin/parledump-fdi.exe") > $(printf '%q' "$work/out/dump.txt")" --
status=$console_status
[ "$status" = 0 ] || fail "dump program, output redirected: exit status $status, not 0"
! shown PressEnter || fail "dump program, output redirected: asked for Enter"
cmp -s "$work/out/dump.txt" "$work/ref/dump.txt" || fail "dump program, output redirected: not the output Linux gives"
ok "own console, output redirected: the dump program ends by itself (status $status)" "$before"

echo "smoke: $step commands compared, $((SECONDS - started)) s ($((prefix_ready - started)) s for the Wine prefix)"
if [ "$failures" -ne 0 ]; then
  echo "smoke: $failures failures; the last lines on standard error (Wine's and the programs'):"
  tail -n 20 "$work/stderr" || true
  exit 1
fi
echo "smoke: passed"

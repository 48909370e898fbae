#!/usr/bin/env bash
# Smoke test of the Linux release tarball, as a user without a build would meet it.
#
# usage: tests/release/smoke.sh [BUILD [SAMPLE]]     (build/release, build/default/sample)
#
# Unpacks BUILD/parle-VERSION-linux-ARCH.tar.gz (the linux-release target) into an empty
# temporary folder and, with PATH=/usr/bin:/bin and the folder added to it as README.txt
# says, checks: its one top folder and the files in it; ./parle --version; parle info and
# parle fix on a copy of SAMPLE/K7_Wealdmor.fdi (the output README.md shows, the copy left
# as it was); parlefix-fdi3 in a folder holding K7_Wealdmor.fdi, whose image must be the
# one parle fix wrote; parledump-xdf on SAMPLE/k7-wealdmoor.xdf, whose text must be
# parle dump --sjis's; that `file` calls every program statically linked where this
# build's toolchain links them so (its CMakeCache.txt says); that man -l renders every
# page with the release number in its footer and no @NAME@ placeholder left; that the
# bash completion loads.
set -euo pipefail

build=$(realpath "${1:-build/release}")
sample=$(realpath "${2:-build/default/sample}")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "$build/CMakeCache.txt names no project version"
shopt -s nullglob
tarballs=("$build/parle-$version-linux-"*.tar.gz)
shopt -u nullglob
[ ${#tarballs[@]} -eq 1 ] || fail "expected one $build/parle-$version-linux-*.tar.gz, found ${#tarballs[@]}"
tarball=${tarballs[0]}
name=$(basename "$tarball" .tar.gz)
command -v file >/dev/null || fail "file is needed (Debian: apt-get install file)"
command -v man >/dev/null || fail "man is needed (Debian: apt-get install man-db)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"

# One folder at the top, holding exactly these files (parle.html where the build made it).
[ "$(ls -A "$work/unpacked")" = "$name" ] || fail "the tarball's top level is not the one folder $name/"
top=$work/unpacked/$name
expected="LICENSE
README.txt
bash-completion/parle
man/man1/parle.1
man/man1/parledump-fdi.1
man/man1/parledump-xdf.1
man/man1/parledump.1
man/man1/parlefix-fdi.1
man/man1/parlefix-fdi2.1
man/man1/parlefix-fdi3.1
man/man1/parlefix-xdf.1
man/man1/parlefix-xdf2.1
man/man1/parlefix-xdf3.1
man/man1/parlefix.1
parle"
if [ -f "$build/web-page/parle.html" ]; then
  expected+=$'\nparle.html'
fi
programs=(parledump-fdi parledump-xdf parlefix-fdi parlefix-fdi2 parlefix-fdi3 parlefix-xdf parlefix-xdf2 parlefix-xdf3)
expected+=$'\n'$(printf '%s\n' "${programs[@]}")
got=$(cd "$top" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "the folder holds:
$got"
if [ -f "$build/web-page/parle.html" ]; then
  cmp -s "$top/parle.html" "$build/web-page/parle.html" || fail "parle.html is not the page the build made"
fi

export PATH=/usr/bin:/bin
cd "$top"
./parle --version | grep -qxF "parle $version" || fail "./parle --version does not say parle $version"

# The folder on PATH, as README.txt says: its programs come first, whatever else is installed.
export PATH="$top:/usr/bin:/bin"
[ "$(command -v parle)" = "$top/parle" ] || fail "parle on PATH is $(command -v parle), not the tarball's"

# parle info and fix on a copy of the sample; the copy stays as it was.
mkdir "$work/parle" "$work/fixed" "$work/dump"
cp "$sample/K7_Wealdmor.fdi" "$work/parle/"
cd "$work/parle"
parle info K7_Wealdmor.fdi >info.txt || fail "parle info: status $?"
grep -qx '  revision 3: applies' info.txt || fail "parle info does not say revision 3 applies: $(cat info.txt)"
parle fix K7_Wealdmor.fdi </dev/null >fix.txt || fail "parle fix: status $?"
diff - fix.txt <<'EOF' || fail "parle fix printed the above"
KEEP.TLK: rebuilt by revision 3 (crc32 2B644A49 -> 26536C3D)
TOWNE.TLK: rebuilt by revision 3 (crc32 F958B515 -> 915BBFC8)
saved 'K7_Wealdmor.NEW.fdi'
EOF
cmp -s K7_Wealdmor.fdi "$sample/K7_Wealdmor.fdi" || fail "parle fix changed its input"
parle info K7_Wealdmor.NEW.fdi | grep -qx '  revision 3: patched' || fail "parle info does not call the fixed image patched"

# A fixed program, by its default image name in the working folder: the same image.
cp "$sample/K7_Wealdmor.fdi" "$work/fixed/"
cd "$work/fixed"
parlefix-fdi3 </dev/null >fix.txt || fail "parlefix-fdi3: status $?"
[ "$(tail -n 1 fix.txt)" = completed ] || fail "parlefix-fdi3's last line is not 'completed'"
cmp -s K7_Wealdmor.NEW.fdi "$work/parle/K7_Wealdmor.NEW.fdi" || fail "parlefix-fdi3 and parle fix wrote different images"

# A dump program, by its default image name: the text parle dump --sjis gives.
cp "$sample/k7-wealdmoor.xdf" "$work/dump/"
cd "$work/dump"
parledump-xdf >dump.txt || fail "parledump-xdf: status $?"
parle dump --sjis k7-wealdmoor.xdf >parle-dump.txt || fail "parle dump --sjis: status $?"
[ -s dump.txt ] || fail "parledump-xdf printed nothing"
cmp -s dump.txt parle-dump.txt || fail "parledump-xdf and parle dump --sjis differ"

# Static where the toolchain links static programs (cmake/static_programs.cmake), which
# file(1) names "static-pie linked" or "statically linked"; stripped either way.
cache=$build/CMakeCache.txt
if grep -qx 'PARLE_STATIC_PROGRAMS:BOOL=ON' "$cache" && grep -qx 'PARLE_LINKS_STATIC_PIE:INTERNAL=1' "$cache"; then
  linking='static-pie linked'
elif grep -qx 'PARLE_STATIC_PROGRAMS:BOOL=ON' "$cache" && grep -qx 'PARLE_LINKS_STATIC:INTERNAL=1' "$cache"; then
  linking='statically linked'
else
  linking='dynamically linked'
fi
for program in parle "${programs[@]}"; do
  description=$(file -b "$top/$program")
  [[ $description == *"$linking"* ]] || fail "$program is not $linking: $description"
  [[ $description == *", stripped"* ]] || fail "$program is not stripped: $description"
done

# Every page and every link to one, as man -l shows it: the release number in the footer
# line, no @NAME@ placeholder left from configuring (a lone @ is text: parle changes
# prints "@@ record N @@").
for page in "$top"/man/man1/*.1; do
  text=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man -l $page: status $?"
  [ -n "$text" ] || fail "man -l $page shows nothing"
  if [[ $text =~ @[A-Za-z_]+@ ]]; then fail "man -l $page shows the placeholder ${BASH_REMATCH[0]}"; fi
  tail -n 1 <<<"$text" | grep -q "^parle $version " || fail "man -l $page: the footer line is not parle $version's"
done

# The completion loads and completes parle's commands.
[ "$(bash -c 'source "$1"; complete -p parle' - "$top/bash-completion/parle")" = 'complete -F _parle parle' ] ||
  fail "bash-completion/parle does not set up parle's completion"
if grep -q '@' "$top/README.txt"; then
  fail "README.txt has an @ left from configuring"
fi

echo "release tarball $name: passed"

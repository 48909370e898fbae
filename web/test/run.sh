#!/usr/bin/env bash
# The page's tests: the module under node against the command line, then the page in
# headless Chromium. One PASS or FAIL line per suite, and a count of the tests at the
# end; the status is non-zero if anything failed.
#
# usage: web/test/run.sh BUILD_DEFAULT BUILD_WEB
#   BUILD_DEFAULT  the native build (its parle program and sample/), e.g. build/default
#   BUILD_WEB      the browser build, with its site target built, e.g. build/web
#
# Needs node 20 and npm, Chromium (/usr/bin/chromium, or CHROMIUM=path) and, for the
# Japanese screenshots, a Japanese font (fonts-ipafont-gothic). The test packages come
# from web/package-lock.json through npm ci, without a browser download.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DEFAULT BUILD_WEB" >&2
  exit 2
fi
web=$(cd "$(dirname "$0")/.." && pwd)
PARLE_BUILD_DEFAULT=$(realpath "$1")
PARLE_BUILD_WEB=$(realpath "$2")
export PARLE_BUILD_DEFAULT PARLE_BUILD_WEB

if [ ! -f "$PARLE_BUILD_WEB/site/parle-wasm.mjs" ] || [ ! -f "$PARLE_BUILD_WEB/parle.html" ]; then
  echo "FAIL: $PARLE_BUILD_WEB has no site: build it first (cmake --build $2)"
  exit 1
fi

# The packages, installed again whenever the lock file is newer than what npm ci left.
if [ ! -f "$web/node_modules/.package-lock.json" ] || [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  if ! (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts --loglevel=error); then
    echo "FAIL: npm ci in $web"
    exit 1
  fi
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
passed=0
failed=0
status=0
for suite in module page; do
  echo "+ $suite tests"
  timeout 300 node --test --test-concurrency=1 --test-reporter=tap "$web/test/$suite.test.mjs" |
    tee "$results/$suite.tap"
  code=${PIPESTATUS[0]}
  pass=$(sed -n 's/^# pass //p' "$results/$suite.tap" | tail -n 1)
  fail=$(sed -n 's/^# fail //p' "$results/$suite.tap" | tail -n 1)
  cancelled=$(sed -n 's/^# cancelled //p' "$results/$suite.tap" | tail -n 1)
  passed=$((passed + ${pass:-0}))
  failed=$((failed + ${fail:-0} + ${cancelled:-0}))
  if [ "$code" -eq 0 ] && [ "${pass:-0}" -gt 0 ]; then
    echo "PASS: $suite (${pass} tests)"
  else
    echo "FAIL: $suite (exit status $code, ${pass:-0} passed, ${fail:-?} failed)"
    # A suite that died before counting anything still counts as a failure.
    [ "${fail:-0}" -eq 0 ] && failed=$((failed + 1))
    status=1
  fi
done
echo "screenshots: $PARLE_BUILD_WEB/screenshots"
echo "web: $passed passed, $failed failed"
exit $status

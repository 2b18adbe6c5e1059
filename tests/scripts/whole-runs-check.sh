#!/usr/bin/env bash
# Checks scripts/run-whole and scripts/test-whole with a stand-in for a GoogleTest program: a
# script that lists its cases and writes GoogleTest's XML report, each case with the result
# given to it. Under CI a case that skipped itself fails its program, named; a run of
# test-whole that finds no test program fails.
set -uo pipefail
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in. FAKE_CASES: "Suite.Name=result ..." with result completed or skipped;
# FAKE_REPORTED: how many of them the report holds (fewer: the program ended early).
cat >"$work/fake" <<'PROGRAM'
#!/usr/bin/env bash
read -r -a cases <<<"$FAKE_CASES"
output=
for arg in "$@"; do
  case "$arg" in
    --gtest_list_tests)
      for c in "${cases[@]}"; do printf '%s.\n  %s\n' "${c%%.*}" "$(cut -d. -f2 <<<"${c%=*}")"; done
      exit 0 ;;
    --gtest_output=xml:*) output=${arg#--gtest_output=xml:} ;;
  esac
done
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<testsuites name="AllTests">'
  for c in "${cases[@]:0:${FAKE_REPORTED:-${#cases[@]}}}"; do
    suite=${c%%.*} name=$(cut -d. -f2 <<<"${c%=*}") result=${c#*=}
    if [ "$result" = skipped ]; then
      echo "    <testcase name=\"$name\" file=\"t.cpp\" line=\"3\" status=\"run\" result=\"skipped\" time=\"0\" classname=\"$suite\">"
      echo "      <skipped message=\"t.cpp:3&#x0A;missing\"><![CDATA[t.cpp:3"
      echo "missing]]></skipped>"
      echo "    </testcase>"
    else
      echo "    <testcase name=\"$name\" file=\"t.cpp\" line=\"2\" status=\"run\" result=\"completed\" time=\"0\" classname=\"$suite\" />"
    fi
  done
  echo '</testsuites>'
} >"$output"
PROGRAM
chmod +x "$work/fake"

failures=0
# expect NAME WANTED_STATUS TEXT_IN_ERRORS (or "") COMMAND...
expect() {
  local name=$1 wanted=$2 text=$3
  shift 3
  local errors status
  errors=$("$@" 2>&1 >/dev/null)
  status=$?
  if { [ "$wanted" = 0 ] && [ "$status" -ne 0 ]; } || { [ "$wanted" != 0 ] && [ "$status" -eq 0 ]; }; then
    echo "FAILED $name: status $status, wanted $([ "$wanted" = 0 ] && echo 0 || echo "not 0"); errors: $errors"
    failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$errors"; then
    echo "FAILED $name: the errors lack \"$text\": $errors"
    failures=$((failures + 1))
  fi
}

all_run="Suite.Runs=completed Suite.Other=completed"
one_skip="Suite.Runs=completed Locale.SkipsWithoutIt=skipped"
run_whole() {  # CI CASES [REPORTED]
  env -u CI ${1:+CI=$1} FAKE_CASES="$2" FAKE_REPORTED="${3:-}" "$scripts/run-whole" "$work/fake"
}
# Each: what it checks, the status wanted (0 or not), a text its errors hold, and the run:
expect "every case ran, outside CI" 0 "" run_whole "" "$all_run"
expect "every case ran, under CI" 0 "" run_whole true "$all_run"
expect "a skip outside CI" 0 "" run_whole "" "$one_skip"
expect "a skip where CI is not true" 0 "" run_whole false "$one_skip"
expect "a skip under CI" 1 "the case Locale.SkipsWithoutIt skipped itself" \
  run_whole true "$one_skip"
expect "an early end" 1 "ran 1 of the 2 cases" run_whole "" "$all_run" 1

# test-whole: a build folder without test programs, then one with a program that passes.
mkdir -p "$work/empty/tests" "$work/one/tests/sub"
cp "$work/fake" "$work/one/tests/sub/fake_test"
expect "test-whole with no test programs" 1 "no test programs" \
  env FAKE_CASES="$all_run" "$scripts/test-whole" "$work/empty" 1
expect "test-whole with a passing program" 0 "" \
  env -u CI FAKE_CASES="$all_run" "$scripts/test-whole" "$work/one" 1
expect "test-whole with a skip under CI" 1 "" \
  env CI=true FAKE_CASES="$one_skip" "$scripts/test-whole" "$work/one" 1

if [ "$failures" -ne 0 ]; then
  echo "$failures of the checks of the whole-run scripts failed"
  exit 1
fi
echo "the whole-run scripts passed their checks"

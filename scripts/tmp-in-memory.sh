# Sourced by the test scripts before the tests run: the tests' temporary homes go to a folder
# in memory (/dev/shm) when the machine has one. Their settings files are written with
# fdatasync, and on a busy disk those waits leave the processors idle for much of the run.
# The folder goes when the script succeeds; after a failure it stays, with the failed
# programs' files, and its name is printed.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/kvtest-run-XXXXXX)
  export TMPDIR
  trap 'status=$?; if [ "$status" -eq 0 ]; then rm -rf "$TMPDIR"; else echo "the tests'"'"' temporary files are in $TMPDIR"; fi' EXIT
fi

# Sourced by the test scripts: `timed LABEL COMMAND...` runs the command and prints how long it
# took, so a log shows where a run's time goes.
timed() {
  local label=$1 start=$SECONDS
  shift
  "$@"
  echo "== ${label}: $((SECONDS - start)) s"
}

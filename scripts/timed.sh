# Sourced by the test scripts: `timed LABEL COMMAND...` runs the command and prints how long it
# took and the processor time it used, so a log shows where a run's time goes; on a busy machine
# the processor time divided by the cores tells what the step takes on a quiet one.
timed() {
  local label=$1
  shift
  local TIMEFORMAT="== ${label}: %0R s (processor: %0U s user, %0S s system)"
  time "$@"
}

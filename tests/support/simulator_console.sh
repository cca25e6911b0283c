# Sourced by the test scripts that run a program against morvane-sim.
# start_simulator SIM WORK [OPTION...]: starts SIM on the link WORK/port with its console
# on the pipe WORK/console, held open as descriptor 3 (write commands with `>&3`), its
# output in WORK/sim.log; sets sim_pid and waits until the port is there (10 s at most).
start_simulator() {
  local sim=$1 work=$2
  shift 2
  mkfifo "$work/console"
  "$sim" --link "$work/port" "$@" <"$work/console" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  exec 3>"$work/console"
  for _ in $(seq 200); do [[ -e $work/port ]] && break; sleep 0.05; done
}

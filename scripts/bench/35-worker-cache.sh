#!/usr/bin/env bash
# The firmware image cache in a batch: five identical jobs (ESP32 with the
# W5500, all five tool steps) through the whole worker, with a fake tool whose
# compile has a fixed cost and whose other steps end at once. The first job
# of a batch compiles; the other four upload the image it kept. Three
# batches, each from an empty cache:
#   worker time   jobs 2-5 (their mean) against job 1
#   own time      the same with the fake tool's own run time taken off each
#                 job (what the worker itself spends: job file, payload,
#                 header, digest, cache, starting the tool, log and status)
set -euo pipefail
tree=$BENCH_NATIVE
work=$tree/bench-cache-work
rm -rf "$work"; mkdir -p "$work/app"
trap 'rm -rf "$work"' EXIT

compile_ms=1500
cp "$tree/tallybox-flasher" "$work/app/"
. "$tree/product.env"
ws=$work/app/$TALLY_WORKSPACE
mkdir -p "$ws/tools"
cp "$tree/tests/arduino-cli" "$ws/tools/arduino-cli.exe"
# The tool's folders (this program's own, under the local application data
# folder) with the core and the library installed, as the tool lays them out.
export XDG_DATA_HOME=$work/appdata
data_dir=$XDG_DATA_HOME/Tallybox/data
user_dir=$XDG_DATA_HOME/Tallybox/user
mkdir -p "$data_dir/packages/esp32/hardware/esp32/3.0.7" "$user_dir/libraries/Ethernet"
echo "version=3.0.7" >"$data_dir/packages/esp32/hardware/esp32/3.0.7/platform.txt"
printf 'name=Ethernet\nversion=2.0.2\n' >"$user_dir/libraries/Ethernet/library.properties"
printf '[compile]\nsleep %d\n' $compile_ms >"$work/script.txt"
export FAKE_CLI_SCRIPT=$work/script.txt FAKE_CLI_TIMES=$work/times.txt
unset FAKE_CLI_ARGS FAKE_CLI_FLASHED
# No unit answers on the job's port: the unit check gives up at once rather
# than wait the seconds a real port may need after the upload.
export TALLYBOX_PORT_RETRY_SECONDS=0
cat >"$work/job.json" <<JOB
{"port": "COM3", "board": "esp32", "lan": "w5500",
 "relay_pin": "GPIO12", "coin_pin": "GPIO13", "setup_pin": "GPIO4", "insert_led_pin": "GPIO25",
 "power_led_pin": "GPIO26", "bill_pin": "GPIO16", "lan_cs_pin": "GPIO5", "lan_sck_pin": "GPIO18",
 "lan_miso_pin": "GPIO19", "lan_mosi_pin": "GPIO23", "lan_rst_pin": "Disabled",
 "work_dir": "$ws", "log_path": "$ws/gui_flash_output.txt", "status_path": "$ws/worker_status.json"}
JOB

# Microseconds since the epoch (bash arithmetic: mawk's %d stops at 2^31 - 1).
us() { local ns; ns=$(date +%s%N); echo $((ns / 1000)); }
# The fake tool's run time in times.txt, in microseconds.
tool_us() { local sum=0 a b; while read -r a b; do sum=$((sum + b - a)); done <"$work/times.txt"; echo $sum; }

wall=() own=()
for batch in 1 2 3; do
  rm -rf "$ws/cache" "$ws/gui_flash_output.txt"
  w1=0 o1=0 wrest=0 orest=0
  for job in 1 2 3 4 5; do
    : >"$work/times.txt"
    t0=$(us)
    "$work/app/tallybox-flasher" --flash-worker "$work/job.json"
    t1=$(us)
    grep -q '"state": "done"' "$ws/worker_status.json" || { echo "job $job did not end with done" >&2; exit 1; }
    w=$((t1 - t0)); o=$((w - $(tool_us)))
    echo "batch $batch job $job: worker $w us, own $o us" >&2
    if [ $job -eq 1 ]; then w1=$w o1=$o; else wrest=$((wrest + w)) orest=$((orest + o)); fi
  done
  log=$ws/gui_flash_output.txt
  if [ "$(grep -c -- '--- Compiling firmware ---' "$log")" -ne 1 ] ||
     [ "$(grep -c 'Using the firmware already built for these settings' "$log")" -ne 4 ]; then
    echo "a batch did not compile once and reuse the image four times" >&2; exit 1
  fi
  wall+=("$((wrest / 4)) $w1")
  own+=("$((orest / 4)) $o1")
done

echo "name worker cache: time of jobs 2-5 / job 1, five identical jobs, stand-in compile of $compile_ms ms"
echo "unit us"
for r in "${wall[@]}"; do echo "run $r"; done
echo "name worker own time (tool time taken off): jobs 2-5 / job 1"
echo "unit us"
for r in "${own[@]}"; do echo "run $r"; done

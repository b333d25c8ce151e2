#!/usr/bin/env bash
# The flash worker's own cost: a whole worker run (job file read, payload
# unpacked, header written, five tool steps, status and log written) with a
# fake tool that exits at once, against five bare starts of that same tool,
# in turns, twenty rounds.
set -euo pipefail
tree=$BENCH_NATIVE
work=$tree/bench-worker-work
rm -rf "$work"; mkdir -p "$work/app"
trap 'rm -rf "$work"' EXIT

cp "$tree/tallybox-flasher" "$work/app/"
. "$tree/product.env"
ws=$work/app/$TALLY_WORKSPACE
tool=$ws/tools/arduino-cli.exe
mkdir -p "$ws/tools"
cp "$tree/tests/arduino-cli" "$tool"
unset FAKE_CLI_SCRIPT FAKE_CLI_ARGS
# No unit answers on the job's port: the unit check gives up at once rather
# than wait the seconds a real port may need after the upload.
export TALLYBOX_PORT_RETRY_SECONDS=0
# ESP32 with the W5500: all five tool steps.
cat >"$work/job.json" <<JOB
{"port": "COM3", "board": "esp32", "lan": "w5500",
 "relay_pin": "GPIO12", "coin_pin": "GPIO13", "setup_pin": "GPIO4", "insert_led_pin": "GPIO25",
 "power_led_pin": "GPIO26", "bill_pin": "GPIO16", "lan_cs_pin": "GPIO5", "lan_sck_pin": "GPIO18",
 "lan_miso_pin": "GPIO19", "lan_mosi_pin": "GPIO23", "lan_rst_pin": "Disabled",
 "work_dir": "$ws", "log_path": "$ws/gui_flash_output.txt", "status_path": "$ws/worker_status.json"}
JOB

# Microseconds since the epoch (bash arithmetic: mawk's %d stops at 2^31 - 1).
us() { local ns; ns=$(date +%s%N); echo $((ns / 1000)); }
rounds=20
runs=()
for i in $(seq 1 $rounds); do
  t0=$(us)
  "$work/app/tallybox-flasher" --flash-worker "$work/job.json"
  t1=$(us)
  for step in 1 2 3 4 5; do "$tool" compile; done
  t2=$(us)
  runs+=("$((t1 - t0)) $((t2 - t1))")
done
grep -q '"state": "done"' "$ws/worker_status.json" || { echo "worker run did not end with done" >&2; exit 1; }
[ "$(grep -c '^--- ' "$ws/gui_flash_output.txt")" -eq $((5 * rounds)) ] || { echo "worker runs did not run five steps each" >&2; exit 1; }

echo "name worker run / five bare starts of its tool (a fake that exits at once)"
echo "unit us"
for r in "${runs[@]}"; do echo "run $r"; done

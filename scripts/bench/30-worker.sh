#!/usr/bin/env bash
# Pipeline overhead of the flash worker: whole worker runs (job file read,
# payload unpacked, header written, the five tool steps with a fake tool that
# exits at once, final status) of the optimised native build. Reports the
# median and the worst of 20 runs against the 100 ms target.
#   bench-worker.sh BENCH_BUILD_DIR
set -euo pipefail
tree=$(cd "$1" && pwd)
work=$tree/bench-worker-work
rm -rf "$work"; mkdir -p "$work/app"
trap 'rm -rf "$work"' EXIT

cp "$tree/tallybox-flasher" "$work/app/"
ws=$work/app/Korva_Tallybox_Flasher_v3.7.11_LAN_FILES
mkdir -p "$ws/tools"
cp "$tree/tests/arduino-cli" "$ws/tools/arduino-cli.exe"
unset FAKE_CLI_SCRIPT FAKE_CLI_ARGS
cat >"$work/job.json" <<JOB
{"port": "COM3", "board": "esp32", "lan": "w5500",
 "relay_pin": "GPIO12", "coin_pin": "GPIO13", "setup_pin": "GPIO4", "insert_led_pin": "GPIO5",
 "power_led_pin": "GPIO18", "bill_pin": "GPIO16", "lan_cs_pin": "GPIO5", "lan_sck_pin": "GPIO18",
 "lan_miso_pin": "GPIO19", "lan_mosi_pin": "GPIO23", "lan_rst_pin": "Disabled",
 "work_dir": "$ws", "log_path": "$ws/gui_flash_output.txt", "status_path": "$ws/worker_status.json"}
JOB

times=()
for i in $(seq 1 20); do
  t0=$(date +%s%N)
  "$work/app/tallybox-flasher" --flash-worker "$work/job.json"
  t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000 )))
done
grep -q '"state": "done"' "$ws/worker_status.json" || { echo "worker run did not end with done"; exit 1; }

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[9]}
worst=${sorted[19]}
ms() { awk "BEGIN { printf \"%.1f\", $1 / 1000 }"; }
verdict=ok
[ "$worst" -lt 100000 ] || verdict="OVER the 100 ms target"
echo "worker pipeline: median $(ms "$median") ms, worst $(ms "$worst") ms of 20 runs (target < 100 ms): $verdict"

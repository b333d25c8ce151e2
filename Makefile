# make test   install what is missing, build both trees, run every test
# make run    build the Windows executable and start it (under Wine on Linux)
# make bench  run the benchmarks and print their report
# make fuzz   run every fuzz target for FUZZ_SECONDS (default 60) each
# make unit   build the virtual Tally Box (build/unit/bin/tallybox-unit)
# make unit-demo  a virtual unit pairing with the main-unit simulator
BUILD   ?= build
NATIVE  := $(BUILD)/native
WINDOWS := $(BUILD)/windows
TSAN    := $(BUILD)/tsan
BENCH   := $(BUILD)/bench
BENCHWIN := $(BUILD)/bench-windows
UNIT    := $(BUILD)/unit
FUZZ    := $(BUILD)/fuzz
FUZZ_SECONDS ?= 60
JOBS    ?= $(shell nproc)

# ccache, when installed, launches every compiler of every tree (looked up
# when a recipe runs, so after deps has installed it). Paths under the
# checkout are hashed relative to it and the build folder is left out of the
# hash, so a fresh clone elsewhere on this machine (CI's) reuses what an
# earlier build compiled.
LAUNCHER = $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

# Each configure, build and test group runs as a named phase whose time is
# printed; make test collects them in $(PHASES) and prints them at its end.
PHASES := $(abspath $(BUILD))/phases.txt
PHASE  := scripts/phase.sh

.PHONY: all deps native windows windows-exe tsan test run bench bench-tree fuzz fuzz-tree unit unit-demo clean

all: native windows

deps:
	@$(PHASE) deps scripts/install-deps.sh

native: deps
	$(PHASE) "configure native" cmake -S . -B $(NATIVE) $(LAUNCHER) -DTALLY_SANITIZE=address,undefined >/dev/null
	$(PHASE) "build native" cmake --build $(NATIVE) -j$(JOBS)

windows: deps
	$(PHASE) "configure windows" cmake -S . -B $(WINDOWS) $(LAUNCHER) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-posix.cmake >/dev/null
	$(PHASE) "build windows" cmake --build $(WINDOWS) -j$(JOBS)

# The Windows executable alone (for its size in make bench).
windows-exe: deps
	$(PHASE) "configure windows" cmake -S . -B $(WINDOWS) $(LAUNCHER) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-posix.cmake >/dev/null
	$(PHASE) "build windows" cmake --build $(WINDOWS) --target tallybox_app -j$(JOBS)

# The threaded code (the tool runner's line readers) under ThreadSanitizer.
tsan: deps
	$(PHASE) "configure tsan" cmake -S . -B $(TSAN) $(LAUNCHER) -DTALLY_SANITIZE=thread >/dev/null
	$(PHASE) "build tsan" cmake --build $(TSAN) --target tally_tests fake_cli -j$(JOBS)

# Ends with the time of each phase and the total.
test:
	@mkdir -p $(BUILD) && : >$(PHASES) && { command -v ccache >/dev/null && ccache -z >/dev/null || true; }
	@start=$$(date +%s); \
	TALLY_PHASES=$(PHASES) $(MAKE) --no-print-directory native windows tsan && \
	TALLY_PHASES=$(PHASES) scripts/test-all.sh $(NATIVE) $(WINDOWS) $(TSAN); \
	rc=$$?; scripts/phase-report.sh $(PHASES) $$start; exit $$rc

run: windows
	@scripts/run-app.sh $(WINDOWS)

# Benchmarks: an optimised native tree without sanitizers.
bench-tree: deps
	$(PHASE) "configure bench" cmake -S . -B $(BENCH) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Release -DTALLY_SANITIZE= -DTALLY_BENCH=ON >/dev/null
	$(PHASE) "build bench" cmake --build $(BENCH) --target unzip_bench runner_bench fake_cli tallybox_app tallybox_unit listen_once -j$(JOBS)
	$(PHASE) "configure bench-windows" cmake -S . -B $(BENCHWIN) $(LAUNCHER) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-posix.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DTALLY_BENCH=ON >/dev/null
	$(PHASE) "build bench-windows" cmake --build $(BENCHWIN) --target tallybox_app empty_window window_start_bench -j$(JOBS)

# One report of every benchmark in scripts/bench/ (see scripts/bench-report.sh).
bench: bench-tree windows-exe
	@BENCH_NATIVE=$(abspath $(BENCH)) BENCH_WINDOWS=$(abspath $(BENCHWIN)) WINDOWS_TREE=$(abspath $(WINDOWS)) \
	  scripts/bench-report.sh

# The virtual unit: the firmware sketch on this PC, optimised, no sanitizers.
unit: deps
	$(PHASE) "configure unit" cmake -S . -B $(UNIT) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Release -DTALLY_SANITIZE= >/dev/null
	$(PHASE) "build unit" cmake --build $(UNIT) --target tallybox_unit -j$(JOBS)
	@echo "built $(UNIT)/bin/tallybox-unit"

unit-demo: unit
	@python3 tools/unit_demo.py $(UNIT)/bin

# Fuzzing: a clang tree with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. make test replays the committed inputs without it.
fuzz-tree:
	@scripts/install-deps.sh clang libclang-rt-14-dev
	$(PHASE) "configure fuzz" cmake -S . -B $(FUZZ) $(LAUNCHER) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DTALLY_SANITIZE=address,undefined -DTALLY_FUZZ=ON >/dev/null
	$(PHASE) "build fuzz" cmake --build $(FUZZ) --target fuzz_targets -j$(JOBS)

fuzz: fuzz-tree
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzz.sh $(FUZZ)

clean:
	rm -rf $(BUILD)

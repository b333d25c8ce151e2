# make test   install what is missing, build both trees, run every test
# make run    build the Windows executable and start it (under Wine on Linux)
# make bench  run the benchmarks
BUILD   ?= build
NATIVE  := $(BUILD)/native
WINDOWS := $(BUILD)/windows
JOBS    ?= $(shell nproc)

.PHONY: all deps native windows test run bench clean

all: native windows

deps:
	@scripts/install-deps.sh

native: deps
	cmake -S . -B $(NATIVE) -DTALLY_SANITIZE=address,undefined >/dev/null
	cmake --build $(NATIVE) -j$(JOBS)

windows: deps
	cmake -S . -B $(WINDOWS) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-posix.cmake >/dev/null
	cmake --build $(WINDOWS) -j$(JOBS)

test: native windows
	@scripts/test-all.sh $(NATIVE) $(WINDOWS)

run: windows
	@scripts/run-app.sh $(WINDOWS)

# Benchmarks: a Release tree without sanitizers.
BENCH := $(BUILD)/bench
bench: deps
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DTALLY_BENCH=ON >/dev/null
	cmake --build $(BENCH) --target unzip_bench -j$(JOBS)
	$(BENCH)/tests/unzip_bench

clean:
	rm -rf $(BUILD)

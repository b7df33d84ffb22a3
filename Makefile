# Quick start: `make run` starts the program, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-sanitize bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBROVEX_BUILD_BENCH=ON -DAMBROVEX_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target ambrovex_bench ambrovex-admin
	@bash scripts/bench.sh build-bench

test: build
	@bash scripts/with-postgres.sh ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure --timeout 600

# Every test under the address and undefined-behaviour sanitizers, in a build folder of its
# own: a full build, about 40 minutes on two cores. Not part of `make test` or CI.
test-sanitize: deps
	@cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBROVEX_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  bash scripts/with-postgres.sh ctest --test-dir build-sanitize -j $(JOBS) --output-on-failure --timeout 1800

clean:
	rm -rf $(BUILD_DIR)

# Quick start: `make run` starts the program, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean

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

clean:
	rm -rf $(BUILD_DIR)

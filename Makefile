# SPDX-License-Identifier: GPL-3.0-or-later
# make run   - set up, build and start the window on the bundled sample log
# make test  - set up, build and run every test
BUILD ?= build
SAMPLE ?= examples/sample-pass.txt
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@scripts/setup.sh

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/nevo-telemetry-decoder $(SAMPLE)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bin/decode_bench
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/window_bench

clean:
	rm -rf $(BUILD)

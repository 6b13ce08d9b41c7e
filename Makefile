# SPDX-License-Identifier: GPL-3.0-or-later
# make run   - set up, build and start the window on the bundled sample log
# make test  - set up, build and run every test
BUILD ?= build
SAMPLE ?= examples/sample-pass.txt
JOBS ?= $(shell nproc)
SETUP_DONE := $(BUILD)/.setup-done

.PHONY: all setup configure build run test bench clean

all: build

# Setup runs when the build folder is new, when its list of packages changed,
# or after a configure that failed, and otherwise not at all.
$(SETUP_DONE): scripts/setup.sh scripts/packages.txt scripts/probe/CMakeLists.txt
	scripts/setup.sh
	@mkdir -p $(BUILD) && touch $@

setup:
	scripts/setup.sh

$(BUILD)/build.ninja: $(SETUP_DONE)
	@cmake -S . -B $(BUILD) -G Ninja || { rm -f $(SETUP_DONE); exit 1; }

configure: $(BUILD)/build.ninja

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

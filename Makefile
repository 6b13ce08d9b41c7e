# SPDX-License-Identifier: GPL-3.0-or-later
# make run   - set up, build and start the window on the bundled sample log
# make test  - set up, build and run every test
BUILD ?= build
SAMPLE ?= examples/sample-pass.txt
JOBS ?= $(shell nproc)
SETUP_DONE := $(BUILD)/.setup-done

.PHONY: all setup configure build run test sanitize tsan scalar windows fuzz package bench clean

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

# A build that fails (a package removed since, say) has setup look again next time.
build: configure
	@cmake --build $(BUILD) -j $(JOBS) || { rm -f $(SETUP_DONE); exit 1; }

run: build
	$(BUILD)/bin/nevo-telemetry-decoder $(SAMPLE)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The core and its tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz targets' seed corpus replayed.
sanitize: $(SETUP_DONE)
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DNEVO_SANITIZE=ON -DNEVO_BUILD_GUI=OFF -DNEVO_BUILD_BENCH=OFF
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

# The core's tests once more under ThreadSanitizer: the decode on several
# threads, the report's writer thread and the memory prefetcher.
tsan: $(SETUP_DONE)
	cmake -S . -B $(BUILD)-tsan -G Ninja -DNEVO_TSAN=ON -DNEVO_BUILD_GUI=OFF -DNEVO_BUILD_BENCH=OFF
	cmake --build $(BUILD)-tsan -j $(JOBS) --target telemetry_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(BUILD)-tsan/bin/telemetry_tests

# The core and its tests once more with the scalar code in place of the SSE2
# vector code, so that the code of machines without SSE2 is built and tested.
scalar: $(SETUP_DONE)
	cmake -S . -B $(BUILD)-scalar -G Ninja -DNEVO_NO_SIMD=ON -DNEVO_BUILD_GUI=OFF -DNEVO_BUILD_BENCH=OFF
	cmake --build $(BUILD)-scalar -j $(JOBS)
	ctest --test-dir $(BUILD)-scalar --output-on-failure -j $(JOBS)

# The command line for 64-bit Windows in $(BUILD)-win: nevo-tlm.exe built
# with Debian's MinGW-w64 cross compiler (cmake/toolchain-mingw64.cmake),
# static, so that it runs without MinGW's DLLs, and without the window, the
# archive and forwarding, whose libraries Debian has for Linux only. The
# core's tests and the command line's (the sample's report, the file rules,
# a live session and Ctrl+C) run under Wine, in a Windows installation of
# the build folder's own. Setup installs what scripts/packages-windows.txt
# names.
WIN_BUILD := $(BUILD)-win
windows:
	scripts/setup.sh --windows
	cmake -S . -B $(WIN_BUILD) -G Ninja --toolchain cmake/toolchain-mingw64.cmake -DNEVO_BUILD_GUI=OFF \
	  -DNEVO_BUILD_BENCH=OFF
	cmake --build $(WIN_BUILD) -j $(JOBS)
	ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS)

# Each fuzz target under libFuzzer for FUZZ_SECONDS, starting from a copy of
# its seed corpus. Needs clang (and libclang-rt-14-dev for libFuzzer).
FUZZ_SECONDS ?= 60
fuzz:
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang: apt-get install clang libclang-rt-14-dev" >&2; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DNEVO_FUZZ=ON -DNEVO_BUILD_GUI=OFF \
	  -DNEVO_BUILD_BENCH=OFF -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	for target in load line_reader numbers follower kiss; do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$target && cp -n fuzz/corpus/$$target/* $(BUILD)-fuzz/corpus/$$target/ && \
	  $(BUILD)-fuzz/bin/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -artifact_prefix=$(BUILD)-fuzz/ \
	    $(BUILD)-fuzz/corpus/$$target || exit 1; \
	done

# Debian packages in $(BUILD)/: nevo-tlm (the command-line tool) and
# nevo-telemetry-decoder (the window) from one build for this machine, and
# nevo-tlm for each of CROSS_ARCHES, Raspberry Pis' architectures, built with
# Debian's cross compilers (cmake/toolchain-ARCH.cmake) against that
# architecture's libraries installed beside this machine's (multiarch). All
# are built with Debian's hardening flags for their architecture and
# CMAKE_BUILD_TYPE=None, so that dpkg-buildflags alone sets the optimisation;
# stripped; checked with lintian and the tests of tests/package: no Qt or X
# for nevo-tlm, its service unit verified, and the packaged nevo-tlm run
# (under qemu-user for another architecture) on the sample and a live
# session; the window's also with appstreamcli and desktop-file-validate. A
# cross build finds only what setup installs (tests/setup).
CROSS_ARCHES ?= arm64 armhf
PACKAGE_BUILD := $(BUILD)-package
PACKAGE_OPTIONS := -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DNEVO_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
CLI_PACKAGE_TESTS = tests/package/cli_depends_test.sh $(1) && tests/package/service_test.sh $(1) && \
  tests/package/packaged_run_test.sh $(1) examples/sample-pass.txt tests/package/sample-pass.tlm

.PHONY: package-tools package-native package-windows $(CROSS_ARCHES:%=package-%)
package: package-native $(CROSS_ARCHES:%=package-%) package-windows

package-tools:
	scripts/setup.sh --package

package-native: package-tools
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja $(PACKAGE_OPTIONS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB
	mkdir -p $(BUILD) && rm -f $(BUILD)/nevo-tlm_*_$$(dpkg --print-architecture).deb $(BUILD)/nevo-telemetry-decoder_*.deb
	cp $(PACKAGE_BUILD)/*.deb $(BUILD)/
	desktop-file-validate data/nevo-telemetry-decoder.desktop
	appstreamcli validate --no-net data/org.example.ntd.nevo_telemetry_decoder.metainfo.xml
	lintian --fail-on error,warning $(PACKAGE_BUILD)/nevo-tlm_*.deb $(PACKAGE_BUILD)/nevo-telemetry-decoder_*.deb
	$(call CLI_PACKAGE_TESTS,$(PACKAGE_BUILD)/nevo-tlm_*.deb)

# The command line alone for ARCH in $(BUILD)-ARCH: only nevo-tlm and its
# data are built, and dpkg-buildflags and dpkg-shlibdeps work for ARCH.
$(CROSS_ARCHES:%=package-%): package-%: package-tools
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=$*; \
	libpq_headers=$$(scripts/target-libpq.sh $* $(BUILD)-$*/target-libpq) && \
	cmake -S . -B $(BUILD)-$* -G Ninja --toolchain cmake/toolchain-$*.cmake $(PACKAGE_OPTIONS) \
	  -DNEVO_BUILD_GUI=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DPostgreSQL_INCLUDE_DIR="$$libpq_headers"
	cmake --build $(BUILD)-$* -j $(JOBS) --target nevo-tlm gzipped_data
	rm -f $(BUILD)-$*/*.deb
	cd $(BUILD)-$* && DEB_HOST_ARCH=$* cpack -G DEB
	mkdir -p $(BUILD) && rm -f $(BUILD)/nevo-tlm_*_$*.deb
	cp $(BUILD)-$*/nevo-tlm_*_$*.deb $(BUILD)/
	tests/setup/found_packages_test.sh $(BUILD)-$*/CMakeCache.txt scripts/packages-cross.txt
	lintian --fail-on error,warning $(BUILD)-$*/nevo-tlm_*_$*.deb
	$(call CLI_PACKAGE_TESTS,$(BUILD)-$*/nevo-tlm_*_$*.deb)

# The command line for Windows as a zip in $(BUILD)/: nevo-tlm.exe
# (stripped), the README and the licence as text with CR LF line ends, in a
# folder named with the version. "make windows" tests the program.
VERSION := $(shell sed -n 's/^project.* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
WIN_ZIP_DIR := nevo-tlm-$(VERSION)-windows-x64
package-windows:
	scripts/setup.sh --windows
	cmake -S . -B $(WIN_BUILD) -G Ninja --toolchain cmake/toolchain-mingw64.cmake -DNEVO_BUILD_GUI=OFF \
	  -DNEVO_BUILD_BENCH=OFF
	cmake --build $(WIN_BUILD) -j $(JOBS) --target nevo-tlm
	rm -rf $(WIN_BUILD)/zip && mkdir -p $(WIN_BUILD)/zip/$(WIN_ZIP_DIR)
	x86_64-w64-mingw32-strip -o $(WIN_BUILD)/zip/$(WIN_ZIP_DIR)/nevo-tlm.exe $(WIN_BUILD)/bin/nevo-tlm.exe
	sed 's/$$/\r/' README.md > $(WIN_BUILD)/zip/$(WIN_ZIP_DIR)/README.txt
	sed 's/$$/\r/' LICENSE > $(WIN_BUILD)/zip/$(WIN_ZIP_DIR)/LICENSE.txt
	cd $(WIN_BUILD)/zip && zip -q -X -r $(WIN_ZIP_DIR).zip $(WIN_ZIP_DIR) && zip -T -q $(WIN_ZIP_DIR).zip
	mkdir -p $(BUILD) && cp $(WIN_BUILD)/zip/$(WIN_ZIP_DIR).zip $(BUILD)/

bench: build
	$(BUILD)/bin/decode_bench
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/window_bench

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-scalar $(BUILD)-fuzz $(WIN_BUILD) $(PACKAGE_BUILD) $(CROSS_ARCHES:%=$(BUILD)-%)

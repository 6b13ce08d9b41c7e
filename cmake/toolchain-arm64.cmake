# SPDX-License-Identifier: GPL-3.0-or-later
# Debian arm64 (64-bit ARM: a Raspberry Pi 3, 4 or 5 with a 64-bit system),
# built with g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 --toolchain cmake/toolchain-arm64.cmake ...
set(NEVO_DEBIAN_ARCH arm64)
set(NEVO_GNU_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NEVO_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

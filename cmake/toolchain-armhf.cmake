# SPDX-License-Identifier: GPL-3.0-or-later
# Debian armhf (32-bit ARMv7 with hardware floating point: a Raspberry Pi 2
# or later with a 32-bit system), built with g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf --toolchain cmake/toolchain-armhf.cmake ...
set(NEVO_DEBIAN_ARCH armhf)
set(NEVO_GNU_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(NEVO_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

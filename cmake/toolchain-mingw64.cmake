# SPDX-License-Identifier: GPL-3.0-or-later
# 64-bit Windows, built with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64-posix, whose threads are those of the C++ standard
# library) and run here under Wine (wine64):
#   cmake -S . -B build-win -G Ninja --toolchain cmake/toolchain-mingw64.cmake -DNEVO_BUILD_GUI=OFF ...
# The runtime (libgcc, libstdc++, winpthread) is linked statically, so that
# the programs run without MinGW's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NEVO_GNU_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NEVO_GNU_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NEVO_GNU_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NEVO_GNU_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NEVO_GNU_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Debian has no MinGW builds of the libraries the core uses besides the
# standard library: the TOML reader and the JSON library are used as headers
# alone, and the tests build Google Test from Debian's sources (package
# googletest). They are found through the package files of cmake/mingw/.
set(tomlplusplus_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "TOML reader as headers alone")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "JSON library, headers alone")
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "Google Test built from its sources")
# Package wine64 has its loader in /usr/lib/wine only. Each build folder has
# a Windows installation of its own (made on first use), and Wine's own
# messages are kept quiet.
set(NEVO_WINE /usr/lib/wine/wine64)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all ${NEVO_WINE})

# SPDX-License-Identifier: GPL-3.0-or-later
# What the toolchain files of Debian's cross compilers share. The including
# file sets NEVO_DEBIAN_ARCH (the Debian architecture), NEVO_GNU_TRIPLET
# (its multiarch folder and compiler prefix), CMAKE_SYSTEM_PROCESSOR and
# NEVO_EMULATOR (the qemu-user program that runs its programs here).
#
# The target's libraries are Debian's own packages of that architecture,
# installed beside the build machine's (dpkg --add-architecture, then
# libsqlite3-dev:ARCH and the like): their files sit in /usr/lib/TRIPLET, and
# headers that do not depend on the architecture are shared in /usr/include.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${NEVO_GNU_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${NEVO_GNU_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${NEVO_GNU_TRIPLET})
# pkg-config reads the target's .pc files, never the build machine's: a
# library found through it (libcurl) must give the target's headers and files.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${NEVO_GNU_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
# Programs the build runs come from the build machine; tests, if built,
# run the target's programs under emulation.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NEVO_EMULATOR})
# libpq-dev cannot be installed for two architectures at once: the target's
# libpq.so.5 is linked by its full name, and its headers are those of the
# target's libpq-dev, unpacked (not installed) into the build folder by
# "make package" and given as PostgreSQL_INCLUDE_DIR.
set(PostgreSQL_LIBRARY /usr/lib/${NEVO_GNU_TRIPLET}/libpq.so.5 CACHE FILEPATH "libpq of the target")

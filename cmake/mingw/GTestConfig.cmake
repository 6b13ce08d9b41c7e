# SPDX-License-Identifier: GPL-3.0-or-later
# Google Test for a Windows build, built from Debian's sources (googletest)
# with the cross compiler, as GTest::gtest and GTest::gtest_main.
if(NOT TARGET GTest::gtest_main)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
set(GTest_FOUND TRUE)

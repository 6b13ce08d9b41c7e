# SPDX-License-Identifier: GPL-3.0-or-later
# The TOML reader for a Windows build: Debian's headers (libtomlplusplus-dev)
# compiled into the program, without its Linux library. Only the folder
# toml++ is made visible, not the rest of the build machine's /usr/include.
if(NOT TARGET tomlplusplus::tomlplusplus)
  set(_nevo_toml_include ${CMAKE_BINARY_DIR}/mingw-include)
  file(MAKE_DIRECTORY ${_nevo_toml_include})
  if(NOT EXISTS ${_nevo_toml_include}/toml++)
    file(CREATE_LINK /usr/include/toml++ ${_nevo_toml_include}/toml++ SYMBOLIC)
  endif()
  add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
  set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_nevo_toml_include}
    INTERFACE_COMPILE_DEFINITIONS "TOML_HEADER_ONLY=1")
endif()
# Found only where Debian's headers are there.
if(EXISTS /usr/include/toml++)
  set(tomlplusplus_FOUND TRUE)
else()
  set(tomlplusplus_FOUND FALSE)
  set(tomlplusplus_NOT_FOUND_MESSAGE "/usr/include/toml++ is missing")
endif()

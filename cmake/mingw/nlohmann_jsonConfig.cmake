# SPDX-License-Identifier: GPL-3.0-or-later
# The JSON library for a Windows build: Debian's headers (nlohmann-json3-dev),
# which are all of it. Only the folder nlohmann is made visible, not the
# rest of the build machine's /usr/include.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_nevo_json_include ${CMAKE_BINARY_DIR}/mingw-include-json)
  file(MAKE_DIRECTORY ${_nevo_json_include})
  if(NOT EXISTS ${_nevo_json_include}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${_nevo_json_include}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_nevo_json_include})
endif()
# Found only where Debian's headers are there.
if(EXISTS /usr/include/nlohmann)
  set(nlohmann_json_FOUND TRUE)
else()
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "/usr/include/nlohmann is missing")
endif()

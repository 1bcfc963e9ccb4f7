# The `windows` preset: every production source file compiled with mingw-w64
# against the system's headers (the stand-in's headers give them under
# _WIN32), and the stand-in's contract tests built as a Windows program.
#
# Libraries Debian carries only for Linux (libcurl, OpenSSL) and the
# header-only ones (nlohmann-json, websocketpp, asio) are reached through
# `portable_include/` in the build folder: links to exactly their folders
# under /usr/include, so no header of this machine's C library can be
# found. OpenSSL's two configuration headers are Debian's x86-64 Linux ones
# (see the README). zlib is mingw-w64's own and is linked.

# Debian's GoogleTest sources, built with the cross compiler before the
# client's warning options apply.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(qv_portable_include ${PROJECT_BINARY_DIR}/portable_include)
file(REMOVE_RECURSE ${qv_portable_include})
file(MAKE_DIRECTORY ${qv_portable_include}/openssl)
foreach(entry curl:/usr/include/x86_64-linux-gnu/curl nlohmann:/usr/include/nlohmann
              websocketpp:/usr/include/websocketpp asio:/usr/include/asio asio.hpp:/usr/include/asio.hpp)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 target)
  if(NOT EXISTS ${target})
    message(FATAL_ERROR "${target} is missing: run tools/install_deps.sh")
  endif()
  file(CREATE_LINK ${target} ${qv_portable_include}/${name} SYMBOLIC)
endforeach()
file(GLOB qv_openssl_headers /usr/include/openssl/*.h /usr/include/x86_64-linux-gnu/openssl/*.h)
foreach(header ${qv_openssl_headers})
  get_filename_component(name ${header} NAME)
  file(CREATE_LINK ${header} ${qv_portable_include}/openssl/${name} SYMBOLIC)
endforeach()

# Compiled against, not linked: a real Windows build links the Windows
# builds of these libraries.
add_library(CURL::libcurl INTERFACE IMPORTED)
target_include_directories(CURL::libcurl SYSTEM INTERFACE ${qv_portable_include})
add_library(OpenSSL::Crypto INTERFACE IMPORTED)
target_include_directories(OpenSSL::Crypto SYSTEM INTERFACE ${qv_portable_include})
# Also websocketpp's and asio's folders: every library reaches them so.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${qv_portable_include})
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00)
add_compile_options(-Wall -Wextra -Wpedantic)
if(QV_WERROR)
  add_compile_options(-Werror)
endif()
# No DLLs of the C and C++ runtimes to carry along (Wine runs the tests).
add_link_options(-static)

include(cmake/qv_library.cmake)
add_subdirectory(standin)
add_subdirectory(source)
if(QV_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/contract)
endif()

# The fuzz build: the same 32-bit x86 target as i386-linux.cmake, compiled by clang, whose
# libFuzzer and sanitizer runtimes exist for i386.
include(${CMAKE_CURRENT_LIST_DIR}/i386-linux.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)

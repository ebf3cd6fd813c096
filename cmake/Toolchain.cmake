# Compiler launcher, warnings and sanitizers shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# LLVM's linker links the many test programs several times faster than the GNU one.
option(HARMOLADE_LLD "Link with lld where the compiler can" ON)
if(HARMOLADE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld HARMOLADE_HAVE_LLD)
  if(HARMOLADE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Debug information makes every object and test executable several times larger and compiling
# slower; a build that only runs the tests (CI) can leave it out.
option(HARMOLADE_DEBUG_INFO "Build with debug information in RelWithDebInfo builds" ON)
if(NOT HARMOLADE_DEBUG_INFO)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}" CACHE STRING "" FORCE)
  endforeach()
endif()

if(HARMOLADE_ASAN AND HARMOLADE_TSAN)
  message(FATAL_ERROR "AddressSanitizer and ThreadSanitizer cannot be combined")
endif()
if(HARMOLADE_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(HARMOLADE_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HARMOLADE_LIBFUZZER needs clang (tools/fuzz/run-fuzzers configures it)")
  endif()
  # Every library is instrumented; only the fuzz targets link libFuzzer's own main.
  # Clang 14 cannot emit the function sanitizer's check in coroutines (the sync engine's), so it is left out.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(HARMOLADE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Applied to the project's own targets (not to generated Qt code).
function(harmolade_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wformat=2
    -Wimplicit-fallthrough)
  # A unity batch includes sources into one another, where GCC takes their anonymous namespaces for a
  # header's.
  if(CMAKE_UNITY_BUILD)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The headers nearly every source of a library reads, parsed once per library rather than once per
# source. A source that needs to read a header before Qt's (GLib's) undefines Qt's macros around it.
option(HARMOLADE_PRECOMPILED_HEADERS "Precompile the headers the sources of a library share" ON)
set(HARMOLADE_STD_HEADERS <algorithm> <array> <chrono> <cstdint> <filesystem> <functional> <memory> <optional>
  <span> <string> <string_view> <utility> <vector>)
set(HARMOLADE_QT_HEADERS <QObject> <QPointer> <QString> <QStringList> <QUrl> <QVariant> <QVariantList> <QVariantMap>
  <QFuture> <QtQml/qqmlregistration.h>)
function(harmolade_precompiled_headers target)
  if(HARMOLADE_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

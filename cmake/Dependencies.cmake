# Third-party libraries. Each is found once here; folders link the imported targets they use.

find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(sndfile REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(libsecret REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(fftw3f REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(icu REQUIRED IMPORTED_TARGET icu-i18n icu-uc)
pkg_check_modules(libudev REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(gio REQUIRED IMPORTED_TARGET gio-2.0)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Qml Quick QuickControls2 Network Svg Concurrent)
qt_standard_project_setup()

# ONNX Runtime from the npm package, prepared by scripts/onnxruntime-cache.
set(ONNXRUNTIME_ROOT "" CACHE PATH "Folder with include/ and lib/ of ONNX Runtime")
if(NOT ONNXRUNTIME_ROOT)
  execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/onnxruntime-cache"
    OUTPUT_VARIABLE _ort_root OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _ort_rc)
  if(NOT _ort_rc EQUAL 0)
    message(FATAL_ERROR "ONNX Runtime is not prepared: run scripts/setup first")
  endif()
  set(ONNXRUNTIME_ROOT "${_ort_root}" CACHE PATH "" FORCE)
endif()
find_library(ONNXRUNTIME_LIBRARY NAMES onnxruntime PATHS "${ONNXRUNTIME_ROOT}/lib" NO_DEFAULT_PATH REQUIRED)
add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${ONNXRUNTIME_LIBRARY}"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${ONNXRUNTIME_ROOT}/include")
set(CMAKE_BUILD_RPATH "${ONNXRUNTIME_ROOT}/lib")

set(HARMOLADE_PYTHON /usr/bin/python3)

# Audio decoding, playback output and the time-pitch stage.
pkg_check_modules(ffmpeg REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
pkg_check_modules(portaudio REQUIRED IMPORTED_TARGET portaudio-2.0)
# JACK servers are played through libjack itself, not PortAudio (see JackServer.h).
pkg_check_modules(jack REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(rubberband REQUIRED IMPORTED_TARGET rubberband>=3.0)
find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)

# The notation page's web view and its message channel.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineCore WebEngineQuick WebChannel)
# Shaders of view effects (the artwork's rounded corners), compiled at build time.
find_package(Qt6 6.4 REQUIRED COMPONENTS ShaderTools)
# QTest's event helpers (mouse clicks, waiting for a condition) in the tests of views.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)

# The device sync engine: Ed25519 keys, URL parsing, and standalone Asio (header-only) for its
# runtime and streams.
pkg_check_modules(sodium REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(uriparser REQUIRED IMPORTED_TARGET liburiparser)
# Its QUIC transport: ngtcp2 with its GnuTLS crypto helper.
pkg_check_modules(ngtcp2 REQUIRED IMPORTED_TARGET libngtcp2 libngtcp2_crypto_gnutls)
pkg_check_modules(gnutls REQUIRED IMPORTED_TARGET gnutls)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio::asio INTERFACE IMPORTED GLOBAL)
target_include_directories(asio::asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
target_compile_definitions(asio::asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Asio enables coroutines for clang only with libc++; libstdc++'s <coroutine> works with clang too.
  target_compile_definitions(asio::asio INTERFACE ASIO_HAS_CO_AWAIT=1 ASIO_HAS_STD_COROUTINE=1)
endif()
target_link_libraries(asio::asio INTERFACE Threads::Threads)

# Speech recognition of the vocal stem: PocketSphinx with Debian's US-English model, whose folder the
# package's pkg-config file names. That file also names an include folder that does not exist, which
# CMake refuses in an imported target, so the target is made here from the folders that do.
pkg_check_modules(pocketsphinx REQUIRED pocketsphinx)
pkg_get_variable(POCKETSPHINX_MODELDIR pocketsphinx modeldir)
set(_pocketsphinx_includes "")
foreach(_dir IN LISTS pocketsphinx_INCLUDE_DIRS)
  if(EXISTS "${_dir}")
    list(APPEND _pocketsphinx_includes "${_dir}")
  endif()
endforeach()
add_library(pocketsphinx::pocketsphinx INTERFACE IMPORTED GLOBAL)
target_include_directories(pocketsphinx::pocketsphinx SYSTEM INTERFACE ${_pocketsphinx_includes})
target_link_libraries(pocketsphinx::pocketsphinx INTERFACE ${pocketsphinx_LINK_LIBRARIES})

# Each app area is one static QML module, Harmolade.<Area>, compiled into the executable.
# harmolade_area(<name> <Area> SOURCES ... QML_FILES ...) makes the library harmolade_app_<name>
# and remembers its plugin so that the executable and the tests import every module.

# A build that only runs the tests (CI) may leave the QML files uncompiled: the engine then compiles
# each file when it is first loaded, from the same source compiled into the resources.
option(HARMOLADE_QML_CACHEGEN "Compile QML ahead of time (qmlcachegen)" ON)

function(harmolade_area name area)
  cmake_parse_arguments(ARG "" "" "SOURCES;QML_FILES;RESOURCES;LIBRARIES" ${ARGN})
  set(target harmolade_app_${name})
  qt_add_library(${target} STATIC)
  set(no_cachegen)
  if(NOT HARMOLADE_QML_CACHEGEN)
    set(no_cachegen NO_CACHEGEN)
  endif()
  qt_add_qml_module(${target}
    ${no_cachegen}
    URI Harmolade.${area}
    VERSION 1.0
    RESOURCE_PREFIX /
    SOURCES ${ARG_SOURCES}
    QML_FILES ${ARG_QML_FILES}
    RESOURCES ${ARG_RESOURCES}
  )
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick ${ARG_LIBRARIES})
  harmolade_warnings(${target})
  harmolade_precompiled_headers(${target} ${HARMOLADE_STD_HEADERS} ${HARMOLADE_QT_HEADERS})
  harmolade_quiet_qml_cache(${target})
  set_property(GLOBAL APPEND PROPERTY HARMOLADE_QML_AREAS ${area})
  set_property(GLOBAL APPEND PROPERTY HARMOLADE_QML_PLUGIN_TARGETS ${target}plugin)
endfunction()

# Code that qmlcachegen writes from our QML is not ours to keep warning-free. Run again after adding
# QML files to an area with qt_target_qml_sources.
function(harmolade_quiet_qml_cache target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/")
  if(sources)
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-w")
  endif()
endfunction()

# After every area: an interface target with all plugins and a header that imports them.
function(harmolade_collect_qml_modules)
  get_property(areas GLOBAL PROPERTY HARMOLADE_QML_AREAS)
  get_property(plugins GLOBAL PROPERTY HARMOLADE_QML_PLUGIN_TARGETS)
  set(content "#pragma once\n// Generated: imports every Harmolade QML module linked statically.\n#include <QtQml/qqmlextensionplugin.h>\n")
  foreach(area IN LISTS areas)
    string(APPEND content "Q_IMPORT_QML_PLUGIN(Harmolade_${area}Plugin)\n")
  endforeach()
  set(dir ${PROJECT_BINARY_DIR}/generated)
  file(GENERATE OUTPUT ${dir}/HarmoladeQmlModules.h CONTENT "${content}")
  add_library(harmolade_qml_modules INTERFACE)
  target_link_libraries(harmolade_qml_modules INTERFACE ${plugins})
  target_include_directories(harmolade_qml_modules INTERFACE ${dir})
endfunction()

# Settings every target of ours shares: warnings are errors.
function(kv_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
  # GCC 12 at -O3 reports std::string copies as overlapping memcpy (a known false positive
  # of -Wrestrict), which would fail every Release build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(KV_PRECOMPILE_HEADERS AND NOT target STREQUAL "kv_pch")
    target_precompile_headers(${target} REUSE_FROM kv_pch)
  endif()
endfunction()

# The clang build of CI compiles to find warnings, without optimisation, so most of its time
# goes to reading the same standard, Qt and GoogleTest headers again in every source. With
# KV_PRECOMPILE_HEADERS every target of ours reads them from one precompiled header, that of
# kv_pch: clang accepts it in sources with other definitions, but not with other code
# generation, so every target is compiled as position-independent code, as Qt's are anyway.
# Qt's headers make each source that includes them ask for Qt's version when linked; in this
# build the Qt-free libraries read them too, so that tag is left out.
# GCC's precompiled headers are refused where definitions differ and, this size, pay for
# themselves in few sources; the GCC builds, without them, also show a missing include.
function(kv_precompiled_headers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KV_PRECOMPILE_HEADERS needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fPIC)
  add_compile_definitions(QT_NO_VERSION_TAGGING)
  set(headers <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <functional> <limits>
    <map> <memory> <optional> <string> <vector> <QApplication> <QDateTime> <QDir> <QFile>
    <QFileInfo> <QLabel> <QObject> <QPushButton> <QRegularExpression> <QString> <QStringList>
    <QTabWidget> <QTemporaryDir> <QWidget>)
  set(libraries Qt6::Widgets)
  if(KV_BUILD_TESTS)
    find_package(GTest REQUIRED)
    list(APPEND headers <gtest/gtest.h>)
    list(APPEND libraries GTest::gtest)
  endif()
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/kv_pch.cpp"
    CONTENT "// The precompiled header's own source.\n")
  add_library(kv_pch STATIC "${PROJECT_BINARY_DIR}/kv_pch.cpp")
  target_link_libraries(kv_pch PRIVATE ${libraries})
  set_target_properties(kv_pch PROPERTIES AUTOMOC OFF)
  kv_defaults(kv_pch)
  target_precompile_headers(kv_pch PRIVATE ${headers})
endfunction()

# kv_library(name SOURCES ... [DEPS ...]): a static library of one folder.
function(kv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  kv_defaults(${name})
endfunction()

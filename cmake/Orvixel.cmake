# Shared build helpers. Every folder with a CMakeLists.txt below a subsystem root is picked up
# on its own, so adding a library or a test folder never means editing a parent list.

qcoro_enable_coroutines()

set(ORVIXEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Adds every immediate subfolder of DIR that has a CMakeLists.txt, in name order.
function(orvixel_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Common Qt headers, precompiled once for the whole build when ORVIXEL_PCH is on: every library
# and test reuses the one artifact. Off by default: ccache cannot reuse objects built against a
# precompiled header, and several build folders share the machine's disk.
option(ORVIXEL_PCH "Precompile common Qt headers once for every target" OFF)
if(ORVIXEL_PCH)
  # The one header is only used by targets compiled with the same threading macros, and several
  # platform libraries' flags turn -pthread on.
  list(APPEND ORVIXEL_WARNINGS -pthread)
  file(WRITE ${CMAKE_BINARY_DIR}/orvixel_pch.cpp "")
  add_library(orvixel_pch STATIC ${CMAKE_BINARY_DIR}/orvixel_pch.cpp)
  set_target_properties(orvixel_pch PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  target_compile_options(orvixel_pch PRIVATE ${ORVIXEL_WARNINGS})
  target_link_libraries(orvixel_pch PUBLIC Qt6::Core)
  target_precompile_headers(orvixel_pch PRIVATE <QtCore/QObject> <QtCore/QString> <QtCore/QVariant>
                            <QtCore/QList> <QtCore/QHash> <QtCore/QJsonObject>
                            <QtCore/QJsonDocument> <QtCore/QDateTime> <functional> <memory>
                            <optional> <vector>)
endif()

function(orvixel_precompile target)
  if(NOT ORVIXEL_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM orvixel_pch)
endfunction()

# orvixel_library(NAME [SOURCES extra...] LIBS ...)
#   The static library of one folder: every .cpp/.h of the calling folder, plus SOURCES (resource
#   files, generated sources). The
#   repository root is on the include path, so headers are included as "platform/log/Log.h" or
#   "Orvixel/core/Prefs.h". LIBS names every library the folder includes from; a name that no
#   folder defines fails the configure step (see orvixel_check_dependencies).
function(orvixel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${ORVIXEL_WARNINGS})
  target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_LIBS})
  orvixel_precompile(${name})
  _orvixel_expect_targets(${name} ${ARG_LIBS})
endfunction()

# orvixel_module(NAME FILE file SOURCES... LIBS...)
#   A facility's implementation as a shared module, opened on first use by openSharedModule()
#   (platform/core/SharedModule.h) instead of being linked into the program: the heavy libraries
#   it links are then mapped only when the facility is first used. It is written beside the
#   program and installed into lib/orvixel. It links none of our static libraries (their state
#   would exist twice): only their headers.
function(orvixel_module name)
  cmake_parse_arguments(ARG "" "FILE" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  # Only the entry is exported (it says so itself): the module's own calls stay inside it.
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_FILE}
                                           LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                                           CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${ORVIXEL_WARNINGS})
  target_link_libraries(${name} PRIVATE Qt6::Core ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  install(TARGETS ${name} LIBRARY DESTINATION lib/orvixel)
endfunction()

# Remembers that TARGET links DEPS; every one of them must be a target once all folders are read.
function(_orvixel_expect_targets target)
  foreach(dep IN LISTS ARGN)
    # Names with "::" are imported targets, which CMake itself requires to exist.
    if(NOT dep MATCHES "^(\\$<|-|/)" AND NOT dep MATCHES "::")
      set_property(GLOBAL APPEND PROPERTY ORVIXEL_EXPECTED_TARGETS "${target}|${dep}")
    endif()
  endforeach()
endfunction()

# Called once at the end of the top-level list: a library or test that names a target no folder
# defines is a typo or a missing folder, and stops the configure step instead of being dropped.
function(orvixel_check_dependencies)
  get_property(pairs GLOBAL PROPERTY ORVIXEL_EXPECTED_TARGETS)
  set(missing "")
  foreach(pair IN LISTS pairs)
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 target)
    list(GET parts 1 dep)
    if(NOT TARGET ${dep})
      string(APPEND missing "\n  ${target} links '${dep}', which is not a target")
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "Unknown link dependencies:${missing}")
  endif()
endfunction()

# orvixel_test(NAME SOURCES... [LIBS ...] [X11])
#   A GoogleTest program registered with ctest case by case. Tests without X11 run on Qt's
#   offscreen platform; X11 tests run on the test desktop's display, one at a time.
function(orvixel_test name)
  cmake_parse_arguments(ARG "X11" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ORVIXEL_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvixel_test_support GTest::gtest GTest::gmock)
  _orvixel_expect_targets(${name} ${ARG_LIBS})
  orvixel_precompile(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_X11)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
      PROPERTIES LABELS x11 RESOURCE_LOCK display TIMEOUT ${ARG_TIMEOUT}
                 ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
      PROPERTIES LABELS unit TIMEOUT ${ARG_TIMEOUT}
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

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

# Common Qt headers, precompiled once per target.
function(orvixel_precompile target)
  target_precompile_headers(${target} PRIVATE <QtCore/QObject> <QtCore/QString> <QtCore/QVariant>
                            <QtCore/QList> <QtCore/QHash> <QtCore/QJsonObject>
                            <QtCore/QJsonDocument> <QtCore/QDateTime> <functional> <memory>
                            <optional> <vector>)
endfunction()

# orvixel_library(NAME SOURCES... [LIBS ...])
#   A static library; its folder is its public include root, and the repository root is on the
#   include path, so headers are included as "platform/log/Log.h" or "Orvixel/app/Prefs.h".
function(orvixel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${ORVIXEL_WARNINGS})
  target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_LIBS})
  orvixel_precompile(${name})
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

# orvixel_split_sources(DIR CORE_NAMES OUT_CORE OUT_REST)
#   Splits DIR's .cpp/.h files into those whose base name is in CORE_NAMES and the rest, so one
#   subsystem folder can hold a small library that others link and the subsystem's own library.
function(orvixel_split_sources dir core_names out_core out_rest)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(core "")
  set(rest "")
  foreach(f IN LISTS all)
    get_filename_component(base ${f} NAME_WE)
    if(base IN_LIST core_names)
      list(APPEND core ${f})
    else()
      list(APPEND rest ${f})
    endif()
  endforeach()
  set(${out_core} ${core} PARENT_SCOPE)
  set(${out_rest} ${rest} PARENT_SCOPE)
endfunction()

# Links the targets that exist once every folder has been read; lets a library name a sibling
# that another folder defines, or that is still being written.
function(orvixel_link_if_present target)
  string(JOIN " " deps ${ARGN})
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _orvixel_link_present ${target} ${deps})")
endfunction()

function(_orvixel_link_present target)
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      target_link_libraries(${target} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

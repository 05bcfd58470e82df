# Shared build settings for DEVADA targets.

# Warnings are errors for our own code.
function(devada_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations)
endfunction()

# devada_library(<name> SOURCES ... [LIBS ...])
# A layer library; its folder's parent (src/) is the include root.
function(devada_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  devada_warnings(${name})
endfunction()

# devada_test(<name> LABEL <label> SOURCES ... [LIBS ...])
# One GoogleTest binary, registered with CTest, run offscreen.
function(devada_test name)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET devada_test_main)
    # The shared main: the Qt application, then the tests.
    add_library(devada_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_link_libraries(devada_test_main PUBLIC GTest::gtest devada_appkit)
    target_include_directories(devada_test_main PRIVATE ${CMAKE_SOURCE_DIR}/src)
    devada_warnings(devada_test_main)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock devada_test_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  devada_warnings(${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DEVADA_SOURCE_DIR=${CMAKE_SOURCE_DIR};DEVADA_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

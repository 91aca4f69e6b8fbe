# qel_library(NAME [SHARED|STATIC] [DEPS lib...] [TEST_DEPS lib...])
#
# The platform layers (folders under platform/) are shared libraries unless STATIC is given: their state (the
# machine root, registry connections, object contexts, shared property groups) must exist once per process
# even when several COM server libraries are loaded into it. Everything else is static unless SHARED is given.
#
# One library per folder: every *.cpp below the calling folder is a source, except tests (*_test.cpp),
# benchmarks (*_bench.cpp), programs (*_main.cpp) and anything below a sub-folder that has a CMakeLists.txt
# of its own. Tests become NAME_tests (GoogleTest, registered with CTest), benchmarks NAME_bench.
# Headers are included by their path from the repository root: #include "platform/text/ansi.h".
function(qel_collect out pattern)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(cm IN LISTS nested)
    get_filename_component(dir ${cm} DIRECTORY)
    list(FILTER found EXCLUDE REGEX "^${dir}/")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qel_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "" "DEPS;TEST_DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^platform/" AND NOT A_STATIC)
    set(A_SHARED TRUE)
  endif()
  qel_collect(srcs "*.cpp")
  list(FILTER srcs EXCLUDE REGEX "_(test|bench|main)\\.cpp$")
  if(NOT srcs)
    # Headers only (or not written yet).
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  else()
    if(A_SHARED)
      add_library(${name} SHARED ${srcs})
    else()
      add_library(${name} STATIC ${srcs})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  qel_tests(${name} DEPS ${name} ${A_TEST_DEPS})
  qel_collect(benches "*_bench.cpp")
  if(benches)
    add_executable(${name}_bench ${benches})
    target_link_libraries(${name}_bench PRIVATE ${name} benchmark::benchmark_main)
  endif()
endfunction()

# qel_tests(NAME DEPS lib...): the *_test.cpp files of this folder as NAME_tests.
function(qel_tests name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  qel_collect(tests "*_test.cpp")
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QEL_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  endif()
endfunction()

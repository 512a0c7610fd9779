# qx_library(NAME SOURCES... [DEPS targets...])
#   A subsystem library. Public headers live in src/<subsystem>/include/<subsystem>/.
function(qx_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${Q_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(Q_DEPS)
    target_link_libraries(${name} PUBLIC ${Q_DEPS})
  endif()
  if(Q_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${Q_PRIVATE_DEPS})
  endif()
endfunction()

# qx_test(NAME SOURCES... [DEPS targets...])
#   A GoogleTest binary registered with CTest, one CTest entry per test case.
function(qx_test name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# qx_add_areas()
#   Adds every sub-folder of the current folder that has a CMakeLists.txt, in name order.
#   Used where one subsystem folder holds several libraries (one per area).
macro(qx_add_areas)
  file(GLOB _qx_areas LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qx_areas)
  foreach(_qx_area IN LISTS _qx_areas)
    if(IS_DIRECTORY ${_qx_area} AND EXISTS ${_qx_area}/CMakeLists.txt)
      add_subdirectory(${_qx_area})
    endif()
  endforeach()
endmacro()

# qx_bench(NAME SOURCES... [DEPS targets...])
#   A Google Benchmark binary, built as bench/.../bench_NAME and run by ./dev bench.
function(qx_bench name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${Q_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${Q_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# qx_demo_step(NAME SOURCES... [DEPS targets...])
#   One step of the main job: built as tools/demo_NAME and run by ./dev demo in name order.
function(qx_demo_step name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(demo_${name} ${Q_SOURCES})
  target_link_libraries(demo_${name} PRIVATE ${Q_DEPS})
  set_target_properties(demo_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endfunction()

# qx_generate(OUTPUT file SCRIPT generator.py INPUT table [MODE word] COMMENT text [TARGET target])
#   A source generated at build time by one of the Python generators in tools/: runs
#   `python3 SCRIPT [MODE] INPUT OUTPUT` whenever the table or the script changes. With TARGET the
#   output joins that target's sources. The system's Python (deps.txt) is used where there is one.
function(qx_generate)
  cmake_parse_arguments(Q "" "OUTPUT;SCRIPT;INPUT;MODE;COMMENT;TARGET" "" ${ARGN})
  if(EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python for the build-time generators")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(
    OUTPUT ${Q_OUTPUT}
    COMMAND ${Python3_EXECUTABLE} ${Q_SCRIPT} ${Q_MODE} ${Q_INPUT} ${Q_OUTPUT}
    DEPENDS ${Q_INPUT} ${Q_SCRIPT}
    COMMENT "${Q_COMMENT}"
    VERBATIM)
  if(Q_TARGET)
    target_sources(${Q_TARGET} PRIVATE ${Q_OUTPUT})
  endif()
endfunction()

include(QxEmbed)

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
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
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

# qx_schematic_fuzz(SUFFIX INSTALL source LIBS targets... [SEED_WRITER source])
#   The schematic fuzz target with a library's components installed (INSTALL puts them into the
#   factory): fuzz_replay_schematic_<SUFFIX> replays the schematic seed corpus in ctest; with clang
#   and QX_FUZZ also the libFuzzer binary fuzz_schematic_<SUFFIX>, run by hand:
#     fuzz_schematic_<SUFFIX> -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=16 <work folder> \
#       tests/model/fuzz/corpus/schematic
#   SEED_WRITER: fuzz_seed_writer_<SUFFIX> <folder>, whose seeds ctest writes afresh and replays, so
#   the writer keeps working as the records change.
function(qx_schematic_fuzz suffix)
  cmake_parse_arguments(Q "" "INSTALL;SEED_WRITER" "LIBS" ${ARGN})
  set(target ${CMAKE_SOURCE_DIR}/tests/model/fuzz/fuzz_schematic.cpp)
  set(replay fuzz_replay_schematic_${suffix})
  add_executable(${replay} ${target} ${Q_INSTALL} ${CMAKE_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
  target_link_libraries(${replay} PRIVATE ${Q_LIBS})
  target_include_directories(${replay} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  add_test(NAME ${replay} COMMAND ${replay} ${CMAKE_SOURCE_DIR}/tests/model/fuzz/corpus/schematic)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND QX_FUZZ)
    foreach(lib ${Q_LIBS})
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
    set(fuzz fuzz_schematic_${suffix})
    add_executable(${fuzz} ${target} ${Q_INSTALL} ${CMAKE_SOURCE_DIR}/tests/support/fuzz_libfuzzer_main.cpp)
    target_include_directories(${fuzz} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_compile_options(${fuzz} PRIVATE -fsanitize=fuzzer)
    target_link_options(${fuzz} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${fuzz} PRIVATE ${Q_LIBS})
  endif()
  if(Q_SEED_WRITER)
    set(writer fuzz_seed_writer_${suffix})
    add_executable(${writer} ${Q_SEED_WRITER})
    target_link_libraries(${writer} PRIVATE ${Q_LIBS})
    target_include_directories(${writer} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    add_test(NAME ${writer} COMMAND ${writer} ${CMAKE_CURRENT_BINARY_DIR}/written_seeds)
    set_tests_properties(${writer} PROPERTIES FIXTURES_SETUP fuzz_written_${suffix}_seeds)
    add_test(NAME fuzz_replay_written_${suffix}_seeds COMMAND ${replay} ${CMAKE_CURRENT_BINARY_DIR}/written_seeds)
    set_tests_properties(fuzz_replay_written_${suffix}_seeds PROPERTIES FIXTURES_REQUIRED fuzz_written_${suffix}_seeds)
  endif()
endfunction()

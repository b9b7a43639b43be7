# Fuzz targets live beside the code they exercise, as lib/<subsystem>/fuzz_<name>.cpp,
# each with a seed corpus in lib/<subsystem>/corpus/<name>/.
#
# In a normal or sanitizer build every target is linked with a small replay
# driver and its corpus is replayed as a regression test. In the fuzz build
# (preset "fuzz", clang) the targets are real libFuzzer programs, and each one
# also gets a short fuzzing run as a test.
file(GLOB WRENMAIL_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lib/*/fuzz_*.cpp)
set(WRENMAIL_FUZZ_SECONDS 5 CACHE STRING "How long each fuzz target runs in the fuzz build's tests")

foreach(source IN LISTS WRENMAIL_FUZZ_SOURCES)
  get_filename_component(target ${source} NAME_WE)
  get_filename_component(folder ${source} DIRECTORY)
  set(corpus ${folder}/corpus/${target})
  if(WRENMAIL_FUZZ)
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE wrenmail_objs)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    if(WRENMAIL_TESTS)
      add_test(NAME fuzz.${target}.run
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                bash ${PROJECT_SOURCE_DIR}/tests/fuzz/run_briefly.sh
                $<TARGET_FILE:${target}> ${corpus} ${WRENMAIL_FUZZ_SECONDS})
      set_tests_properties(fuzz.${target}.run PROPERTIES TIMEOUT 120)
    endif()
  else()
    add_executable(${target}_replay ${source} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    target_link_libraries(${target}_replay PRIVATE wrenmail_objs)
    if(WRENMAIL_TESTS)
      add_test(NAME fuzz.${target}.corpus COMMAND ${target}_replay ${corpus})
      set_tests_properties(fuzz.${target}.corpus PROPERTIES TIMEOUT 300)
    endif()
  endif()
endforeach()

# Build helpers shared by every folder. Each folder's CMakeLists.txt calls these.

add_library(lifeshell_options INTERFACE)
target_compile_options(lifeshell_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-unused-parameter
  $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)
if(LIFESHELL_SANITIZE)
  target_compile_options(lifeshell_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(lifeshell_options INTERFACE -fsanitize=address,undefined)
endif()

# lifeshell_platform_library(<name> SOURCES ... [DEPS ...])
# A platform stand-in: static library `platform_<name>`, headers included as
# "platform/<name>/<file>.h" from src/. Registered so the shell links every stand-in.
function(lifeshell_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(platform_${name} STATIC ${ARG_SOURCES})
  target_include_directories(platform_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(platform_${name} PUBLIC lifeshell_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY LIFESHELL_PLATFORM_LIBS platform_${name})
endfunction()

# Test sources are compiled without optimisation (the libraries they test keep the build type's
# flags): the optimiser spent about 40 % of a test file's compile time for no gain, since no test
# measures speed. gtest and gmock come from one precompiled header shared by every test.
option(LIFESHELL_TEST_PCH "Precompile gtest and gmock once for every test executable" ON)
if(LIFESHELL_TESTS AND LIFESHELL_TEST_PCH)
  add_library(lifeshell_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  target_link_libraries(lifeshell_test_pch PRIVATE lifeshell_options GTest::gtest GTest::gmock)
  target_compile_options(lifeshell_test_pch PRIVATE -O0)
  target_compile_definitions(lifeshell_test_pch PRIVATE
    LIFESHELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LIFESHELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_precompile_headers(lifeshell_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endif()
function(lifeshell_test_build_speed target)
  target_compile_options(${target} PRIVATE -O0)
  if(TARGET lifeshell_test_pch)
    target_precompile_headers(${target} REUSE_FROM lifeshell_test_pch)
  endif()
endfunction()

# lifeshell_test(<name> SOURCES ... DEPS ... [LABELS ...])
# One gtest executable per test folder; cases are discovered when ctest runs. The label
# "nosanitize" keeps a folder out of the sanitizer pass.
function(lifeshell_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE lifeshell_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  lifeshell_test_build_speed(test_${name})
  target_compile_definitions(test_${name} PRIVATE
    LIFESHELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LIFESHELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS "${ARG_LABELS}")
endfunction()

# lifeshell_benchmark(<name> SOURCES ... DEPS ...)
function(lifeshell_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE lifeshell_options ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY LIFESHELL_BENCHMARKS bench_${name})
endfunction()

# lifeshell_test_clip(<target> <output> <width>x<height> <rate>)
# A target making a two-second clip of ffmpeg's test pattern (MPEG-4 part 2) at build time, so no
# video is kept in the repository or downloaded.
function(lifeshell_test_clip target output size rate)
  find_program(FFMPEG_COMMAND ffmpeg REQUIRED)
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${FFMPEG_COMMAND} -nostdin -loglevel error -y -f lavfi -i testsrc=size=${size}:rate=${rate} -t 2
            -c:v mpeg4 -q:v 4 -pix_fmt yuv420p ${output}
    COMMENT "Making the ${size} test clip ${output}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${output})
endfunction()

# lifeshell_fuzzer(<name> SOURCES ... DEPS ... [RUNS n])
# A libFuzzer target; also registered as a short ctest run so CI exercises it.
function(lifeshell_fuzzer name)
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE lifeshell_options ${ARG_DEPS})
  add_test(NAME fuzz.${name} COMMAND fuzz_${name} -runs=${ARG_RUNS} -seed=1 -max_len=4096)
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, in name order. The
# glob is checked again by every build, so a folder added later (or given its CMakeLists.txt later)
# is configured and built without deleting the build folder.
function(lifeshell_add_subfolders)
  file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list IN LISTS lists)
    get_filename_component(child ${list} DIRECTORY)
    add_subdirectory(${child})
  endforeach()
endfunction()

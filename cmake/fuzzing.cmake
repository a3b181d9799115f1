# zandrel_add_fuzz_target(name LIBS...): one libFuzzer target, built from
# <name>.cpp in the calling folder, which also holds its seeds in
# corpus/<name>/ and its dictionary, when it has one, in dict/<name>.dict.
# Built by the fuzz preset (clang, -DZANDREL_FUZZ=ON), whose libraries
# already carry the coverage instrumentation and the sanitizers; its -O1
# without NDEBUG keeps every assertion (Beast's included) armed.
#
# Each target is also a CTest test (label fuzz): its seed corpus, then
# fuzzing for ZANDREL_FUZZ_SECONDS. A crash, a leak, a sanitizer report or a
# hang fails the test. tools/fuzz.sh runs them for longer.
set(ZANDREL_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz test fuzzes after its seeds")
set(ZANDREL_FUZZ_RUNNER ${CMAKE_CURRENT_LIST_DIR}/../tools/run_fuzz_target.sh)

function(zandrel_add_fuzz_target name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz.${name}
    COMMAND ${ZANDREL_FUZZ_RUNNER} $<TARGET_FILE:${name}> ${CMAKE_CURRENT_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/fuzz-ctest/${name} ${ZANDREL_FUZZ_SECONDS})
  set_tests_properties(fuzz.${name} PROPERTIES
    LABELS fuzz
    TIMEOUT 180)
endfunction()

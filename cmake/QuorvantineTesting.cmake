include(GoogleTest)

# quorvantine_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [LABELS <labels...>])
#
# One GoogleTest executable per area. Every test case becomes a CTest test of
# its own, so `ctest -j` runs them side by side, and the test <name>_whole runs
# the executable once with all its cases in one process, which shows a case
# that leaves process-wide state behind. The label "threaded" marks the
# suites that scripts/test runs once more under ThreadSanitizer.
function(quorvantine_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # gtest_discover_tests hands its PROPERTIES through several rounds of list
  # expansion before set_tests_properties sees them; a plain ";" between the
  # labels would split them into separate arguments and every label after the
  # first (such as "threaded") would be lost. Eight backslashes survive those
  # rounds as the one escape that keeps the list whole (CMake 3.25).
  set(labels ${name} ${ARG_LABELS})
  list(JOIN labels "\\\\\\\\\\\\\\\\;" labels)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
  add_test(NAME ${name}_whole COMMAND ${name})
  set_tests_properties(${name}_whole PROPERTIES LABELS "${name};whole;${ARG_LABELS}" TIMEOUT 600)
endfunction()

# quorvantine_add_library(<name> <sources...> [LIBRARIES <targets...>])
#
# A static library of one area; its headers are included from src/. Its
# code is position-independent, for the shared library, yet no call within it
# can be redirected to another definition (the shared library exports none
# of its symbols), so that the compiler may inline its small functions into
# their callers.
function(quorvantine_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -fno-semantic-interposition)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES})
endfunction()

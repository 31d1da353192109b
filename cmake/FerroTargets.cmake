# One static library per layer. Sources are picked up from the layer's folder so
# that adding a file needs no edit here; dependencies are listed explicitly so the
# link graph enforces the one-way layering.
#
#   ferro_layer(<target> <folder> [DEPS <targets>...] [QT])
function(ferro_layer target folder)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${folder}/*.cpp ${folder}/*.h)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  # A program's entry point beside its layer is not part of the library.
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    # Layer not written yet: an interface target keeps the graph complete.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} Threads::Threads)
    return()
  endif()
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${folder}/*.h)
  add_library(${target} STATIC ${srcs} ${hdrs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  if(ARG_QT)
    target_link_libraries(${target} PUBLIC Qt6::Widgets)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    # Qt's keywords (slots, signals, emit) are plain macros that clash with our own
    # names (sim::Scenario::slots) wherever Qt is included first, as in a test batch:
    # the Qt layers and everything that uses them write Q_SLOTS, Q_SIGNALS, Q_EMIT.
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
  endif()
  ferro_unity_layer_code(${target})
  ferro_apply_warnings(${target})
endfunction()

# One test executable per test folder, every *.cpp in it.
#
#   ferro_tests(<name> <folder> DEPS <targets>... [QT])
function(ferro_tests name folder)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ferro_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  # Tests that read the repository's own files (scenarios, docs, sources) find it
  # here; __FILE__ may be relative under a compiler cache.
  target_compile_definitions(${name} PRIVATE FERRO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Test)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  endif()
  ferro_apply_warnings(${name})
  # The test programs compile lighter and in batches (BuildSpeed.cmake).
  ferro_light_test_code(${name})
  ferro_unity_test_code(${name})
  math(EXPR test_timeout "600 * ${FERRO_TEST_TIME_SCALE}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${test_timeout} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RESOURCE_GROUPS "cpus:1"
    DISCOVERY_TIMEOUT 60)
endfunction()

# One benchmark executable per bench folder, every *.cpp in it, with the shared
# main of bench/support.
#
#   ferro_bench(<name> <folder> DEPS <targets>...)
function(ferro_bench name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} $<TARGET_OBJECTS:ferro_benchmain>)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  ferro_apply_warnings(${name})
endfunction()

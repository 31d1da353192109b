# What keeps a fresh build and test run short on a small machine (docs/PERFORMANCE.md,
# "Build and test time").

# Test code is built at -O1 with line tables only: it is compiled once per change
# and runs briefly, and the code it tests keeps the build type's optimisation. A
# failure's backtrace still names files and lines.
option(FERRO_LIGHT_TESTS "Build test code at -O1 with line tables only (RelWithDebInfo)" ON)
function(ferro_light_test_code target)
  if(FERRO_LIGHT_TESTS)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
  endif()
endfunction()

# Test programs compile their sources in batches (one translation unit of
# FERRO_UNITY_BATCH test files): the test framework's and the layers' headers are
# read, and their templates made, once a batch instead of once a file.
option(FERRO_UNITY_TESTS "Compile test sources in batches" ON)
set(FERRO_UNITY_BATCH 16 CACHE STRING "Test sources per batch when FERRO_UNITY_TESTS is on")
function(ferro_unity_test_code target)
  if(FERRO_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${FERRO_UNITY_BATCH})
    # A fixture in a file's anonymous namespace is a test's base class; GCC warns
    # about that outside the main file, which every file of a batch is.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The layers' sources compile in batches as well (FERRO_UNITY_LAYERS, on in
# scripts/test.sh and so in CI): a fresh build reads each header, and makes each
# template, once a batch instead of once a file (less than half the CPU of the
# layers apart). A build for work on the code keeps them apart, so that a change
# recompiles one file. The files that cannot share a batch are listed in
# src/CMakeLists.txt.
option(FERRO_UNITY_LAYERS "Compile each layer's sources in batches" OFF)
set(FERRO_UNITY_LAYER_BATCH 16 CACHE STRING "Layer sources per batch when FERRO_UNITY_LAYERS is on")
function(ferro_unity_layer_code target)
  if(FERRO_UNITY_LAYERS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${FERRO_UNITY_LAYER_BATCH})
  endif()
endfunction()

# Debug information as line tables only (-g1) for everything the build type gives
# full debug information: the optimisation stays, a backtrace still names files and
# lines, and the compiler, the linker and the disk handle a fifth of the debug data.
# scripts/test.sh (and so CI) turns it on; a build for the debugger keeps it off.
option(FERRO_LINE_TABLES "Debug information as line tables only (RelWithDebInfo)" OFF)
if(FERRO_LINE_TABLES)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# Link with lld where the compiler can use it (Debian package lld,
# scripts/install-deps.sh): the test programs and the window link in a fraction of
# the time of the default linker.
option(FERRO_LLD "Link with lld where it is installed" ON)
if(FERRO_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld FERRO_HAVE_LLD)
  if(FERRO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(FERRO_ASAN AND FERRO_TSAN)
  message(FATAL_ERROR "FERRO_ASAN and FERRO_TSAN cannot be combined")
endif()
if(FERRO_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GCC 12 with AddressSanitizer at -O1 (the test programs) warns that std::regex's
  # own states "may be used uninitialized" (GCC bug 105616, in libstdc++'s code):
  # without this an ASan build with warnings as errors stops on every test file
  # that holds a regex. The plain and clang builds keep the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND FERRO_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()
if(FERRO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# How much longer a test may take in a sanitizer build: its instrumented code runs
# several times slower than the plain build's (ThreadSanitizer most), so the time
# limits of the tests and the acceptance script's waits grow by this factor.
set(FERRO_TEST_TIME_SCALE 1)
if(FERRO_ASAN)
  set(FERRO_TEST_TIME_SCALE 3)
elseif(FERRO_TSAN)
  set(FERRO_TEST_TIME_SCALE 5)
endif()

# A sanitizer's report ends its process with status 23 (SanitizerOptions.cpp):
# the file is compiled into every program of the build, called once at the end
# of the top-level list when all targets are known.
function(ferro_sanitizer_options_everywhere)
  if(NOT FERRO_ASAN AND NOT FERRO_TSAN)
    return()
  endif()
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerOptions.cpp)
        set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/SanitizerOptions.cpp TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endwhile()
endfunction()

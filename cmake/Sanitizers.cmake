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

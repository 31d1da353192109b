// Linked into every program of a sanitizer build (cmake/Sanitizers.cmake): a
// sanitizer that reports an error ends the process with status 23, which no
// program of ours gives. Their own default is 1 (66 for ThreadSanitizer), a
// status our programs give for a failed slot or a failed test, so a report could
// pass for an outcome a test expects; 23 fails every test that sees it. Options
// in the environment (ASAN_OPTIONS, ...) still come after these and win.

extern "C" {
const char* __asan_default_options();
const char* __lsan_default_options();
const char* __ubsan_default_options();
const char* __tsan_default_options();

const char* __asan_default_options() { return "exitcode=23"; }
const char* __lsan_default_options() { return "exitcode=23"; }
const char* __ubsan_default_options() { return "exitcode=23:print_stacktrace=1"; }
const char* __tsan_default_options() { return "exitcode=23"; }
}

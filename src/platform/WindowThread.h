// The thread that runs the window. No device I/O may run on it: a drive that
// does not answer would stop the window for as long as its command waits. Code
// below the window that could wait on a drive asks OnWindowThread() and leaves
// the work to a worker instead.
#pragma once

namespace plat {

// The calling thread is the window's from now on (the program's main, once).
void MarkWindowThread();
// The calling thread is the one MarkWindowThread marked.
bool OnWindowThread();
// No thread is the window's any more (tests).
void ForgetWindowThread();

}  // namespace plat

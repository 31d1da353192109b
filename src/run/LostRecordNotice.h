// Where a run's lost records are said besides the slot's own verdict: a drive that
// passed fails with the lost-record code, but a drive that had already failed keeps
// its own code, and its lost record would otherwise reach only the debug output. A
// program without a window (the line runner) installs a notice that prints every
// lost record; none is installed by default. Called on the slots' threads.
#pragma once

#include <functional>
#include <string>

// `notice` is called with the slot and the message naming the file and the error;
// an empty function ends it.
void SetLostRecordNotice(std::function<void(int slotNo, const std::string& message)> notice);
void NoteLostRecord(int slotNo, const std::string& message);

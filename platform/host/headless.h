#pragma once
// The headless machine that tests run the program on: a virtual clock that pauses advance, a
// record of every pause, keys given as type-ahead or only when the program blocks for one.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct HeadlessState {
  std::uint64_t ClockMs = 0;        // virtual time, advanced by every pause
  std::vector<unsigned> Pauses;     // every pause in order, in ms
  std::function<void()> OnKeyWait;  // called when the program needs a key and none is buffered
  std::function<void(unsigned)> OnPause;  // called after each pause (e.g. to run timer ticks)
  std::string StandardOutput;             // what went to standard output
};
extern HeadlessState Headless;

// Thrown when the program waits for a key that the test never gives.
struct HeadlessStall : std::runtime_error {
  HeadlessStall() : std::runtime_error("headless program waits for a key that never comes") {}
};

// The machine's hooks served headless (platform/pc/host_hooks.h): no picture, pauses on the
// virtual clock, keys only from the test.
struct HostHooks;
HostHooks HeadlessHostHooks();

// A fresh machine on the headless hooks: blank colour screen in 07h, cursor home, mode 3, empty
// keyboard, clock at 0, no test callbacks, break check on, tick vector back to its first
// handler, no faults planned, flushes to the disk left out (FileChanges.NoFlush).
void ResetHeadlessMachine();

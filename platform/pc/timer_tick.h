#pragma once
// The timer tick, interrupt 1Ch: the platform calls the handler in the vector about 18.2 times
// per second from a thread of its own, never re-entered and never while interrupts are
// disabled. The first handler does nothing.
using TickHandler = void (*)();

TickHandler GetTickVector();              // DOS function 35h for 1Ch
void SetTickVector(TickHandler handler);  // DOS function 25h for 1Ch
void FirstTickHandler();

// Runs one tick now on the calling thread (tests; the tick thread uses it too).
void RunTick();

// The tick thread, started by a terminal run and stopped before the program ends.
void StartTickThread();
void StopTickThread();

inline constexpr double TickMilliseconds = 54.925;

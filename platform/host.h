#pragma once
// The host machine behind the emulated PC: either a real terminal or nothing at all (headless,
// for tests). Every wait of the program (pauses, key waits) passes through here, so that the
// terminal's input and signals are served while the program waits.
#include <cstdint>

enum class HostMode : std::uint8_t { Headless, Terminal };

struct HostState {
  HostMode Mode = HostMode::Headless;
  bool BreakCheck = true;  // Ctrl-C ends the program until the console switches this off
};
extern HostState Host;

// Makes everything written to video memory so far visible; nothing to do headless.
void PresentScreen();

// Waits ms milliseconds. Consecutive pauses are chained on one deadline, so a run of short
// pauses costs what their sum says and never drifts.
void HostPause(unsigned ms);

// Takes up host input that is already there (decoded into the keyboard buffer); never waits.
void PollHostInput();

// Waits until the keyboard buffer holds a key.
void WaitForHostKey();

// A line on the program's standard output, outside the emulated screen (the build-size mode).
void WriteStandardOutput(const char* text);

#pragma once
// What the emulated machine needs from whatever stands behind it: somewhere to show video
// memory, time that passes, keys, a terminal to lend a child. The host fills these in at
// start-up (the real terminal, or the headless machine tests run on); the PC and DOS only call
// through them and never know which host it is.
#include <cstdint>

struct HostHooks {
  void (*Present)();           // shows video memory as it is now
  void (*Pause)(unsigned ms);  // lets ms milliseconds pass, serving input meanwhile
  void (*PollInput)();         // takes up input that is already there; never waits
  void (*WaitForKey)();        // returns once the key ring holds a key
  void (*AfterTick)();         // on the tick thread, after each tick
  void (*SuspendForChild)();   // a child program is about to get the terminal
  // The child has ended: the terminal back, and where the child left the cursor (0-based
  // screen cell, -1 when unknown).
  void (*ResumeAfterChild)(int& column, int& row);
  void (*WriteStandardOutput)(const char* text);  // outside the emulated screen
  // True while a stop from outside (an ending signal, the terminal gone) waits to be served at
  // the next wait; asked before every file read and write, so it must cost next to nothing.
  bool (*StopPending)();
  // Each character the console writes at the cursor, with its attribute. After a child program
  // the display shows the child's last screen, which video memory does not hold, and writes
  // these over it from where the child left the cursor, until EndChildScreen.
  void (*Teletype)(char c, std::uint8_t attr);
  void (*EndChildScreen)();  // video memory is the whole picture again
};
extern HostHooks Host;

// A machine with nothing behind it: no picture, pauses that take no time, no keys, standard
// output as it is. What the hooks hold until a host fills them in.
HostHooks BareHostHooks();

inline void PresentScreen() {
  Host.Present();
}
inline void HostPause(unsigned ms) {
  Host.Pause(ms);
}
inline void PollHostInput() {
  Host.PollInput();
}
inline void WaitForHostKey() {
  Host.WaitForKey();
}
inline void WriteStandardOutput(const char* text) {
  Host.WriteStandardOutput(text);
}
inline void TeletypeOutput(char c, std::uint8_t attr) {
  Host.Teletype(c, attr);
}

#pragma once
// DOS function 33h: whether Ctrl-C ends the program. On until the console switches it off.
struct BreakFlag {
  bool Check = true;
};
extern BreakFlag DosBreak;

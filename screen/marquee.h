#pragma once
// The running text line on screen row 10, stepped by the timer tick.
//
// HookMarquee puts MarqueeTick into the tick vector and keeps the handler it replaced;
// UnhookMarquee puts that one back (nothing when there is none). MarqueeTick moves the text
// one cell to the left every fourth tick, rests after the end mark, and always chains on.

void HookMarquee();
void UnhookMarquee();
void MarqueeTick();

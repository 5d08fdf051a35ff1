#pragma once
// What the end-to-end installer tests do as the operator. A wait for a key throws away what was
// typed before it began, so a key sent the moment its prompt shows may be lost: these helpers
// press a key only once the installer waits for one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "tests/e2e/harness/pty_session.h"

inline constexpr auto InstallerWait = std::chrono::seconds(60);  // a page of typed lines
// The title plays before anything else: five seconds in a few hundred paced steps, each of which
// a busy machine stretches, so what comes after it is given as long as typed output.
inline constexpr auto TitleWait = InstallerWait;

// The top row while the shell runs.
inline constexpr std::string_view ShellTitle = "Do yours things and type EXIT to return to ZEV ;)";

inline bool Shows(const PtySession& s, std::string_view text) {
  int column = 0;
  int row = 0;
  return FindText(s, text, column, row);
}

// Once the installer waits for a key, presses it.
inline bool PressWhenWaiting(PtySession& s, std::string_view key) {
  if (!WaitFor(s, [&] { return PtyProgramWaitsForKey(s); })) return false;
  SendKeys(s, key);
  return true;
}

// The same, then waits until the screen answers.
inline bool PressUntil(PtySession& s, std::string_view key, const std::function<bool()>& answered) {
  return PressWhenWaiting(s, key) && WaitFor(s, answered);
}

// Answers every "<more>" until the final wait, then ends the run with Space; every row that was
// ever on the screen meanwhile goes into seen.
inline void AnswerReportToTheEnd(PtySession& s, std::set<std::string>& seen) {
  const auto note = [&] {
    for (int row = 0; row < s.Rows; ++row)
      seen.insert(RowText(s, row));
  };
  for (int pages = 0; pages < 10; ++pages) {
    ASSERT_TRUE(WaitFor(
        s,
        [&] {
          note();
          return Shows(s, "<more>") || Shows(s, "Press ENTER to exit to DOS");
        },
        InstallerWait))
        << ScreenText(s);
    if (Shows(s, "Press ENTER to exit to DOS")) break;
    ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "<more>"); }))
        << ScreenText(s);
  }
  ASSERT_TRUE(PressUntil(s, " ", [&] { return s.OutputEnded; })) << ScreenText(s);
}

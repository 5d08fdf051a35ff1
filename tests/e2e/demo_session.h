#pragma once
// The console demo in a pseudo-terminal, for the end-to-end tests of the terminal layer.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness/pty_session.h"

inline const std::string Demo = ZEV_BUILD_DIR "/console_demo";
inline constexpr std::string_view Ready = "Press keys; q ends.";

inline ::testing::AssertionResult StartDemo(PtySession& session,
                                            const std::vector<std::string>& args = {},
                                            const PtyOptions& options = {}) {
  if (!StartPty(session, Demo, args, options)) return ::testing::AssertionFailure() << "no start";
  if (!WaitForText(session, Ready)) {
    return ::testing::AssertionFailure() << "no picture:\n" << ScreenText(session);
  }
  return ::testing::AssertionSuccess();
}

// The demo's line for the count-th key read.
inline std::string KeyLine(int count, std::string_view codes) {
  return "key #" + std::to_string(count) + ": " + std::string(codes);
}

#pragma once
// A board user for the tests that run as root: an unprivileged account, "zevboard" (scripts/test
// makes it), that may write the board directory and tries what such a user could against an
// installer run by root. Each of its actions runs in a child process with its credentials.
#include <sys/types.h>

#include <functional>
#include <string>

struct BoardUser {
  uid_t User = 0;
  gid_t Group = 0;
};

inline constexpr const char* BoardUserName = "zevboard";

// The board user, or false when the system has none.
bool FindBoardUser(BoardUser& user);

// Runs what in a child process with the board user's credentials alone (no group of root's,
// no capability); gives its exit status, or -1 when it did not end normally.
int AsBoardUser(const BoardUser& user, const std::function<int()>& what);

// Reads path as the board user would; false when they may not (or it is not there).
bool BoardUserReads(const BoardUser& user, const std::string& path, std::string& bytes);

// A child process with the board user's credentials that runs beside the installer until it is
// ended: Start forks it (with the loop's first pass done before Start returns), End stops it
// and gives what it wrote on its pipe.
struct BoardUserLoop {
  pid_t Child = -1;
  int Out = -1;
};
// loop(out) is called again and again until the parent ends the child; it writes its findings
// to the descriptor out.
bool StartBoardUserLoop(const BoardUser& user, const std::function<void(int out)>& loop,
                        BoardUserLoop& running);
std::string EndBoardUserLoop(BoardUserLoop& running);

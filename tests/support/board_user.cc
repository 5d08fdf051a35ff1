#include "tests/support/board_user.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <vector>

namespace {

// Drops to the board user for good: groups, then group, then user.
bool BecomeBoardUser(const BoardUser& user) {
  const gid_t groups[] = {user.Group};
  return setgroups(1, groups) == 0 && setresgid(user.Group, user.Group, user.Group) == 0 &&
         setresuid(user.User, user.User, user.User) == 0;
}

volatile std::sig_atomic_t LoopEnds = 0;

void EndLoop(int) {
  LoopEnds = 1;
}

}  // namespace

bool FindBoardUser(BoardUser& user) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwnam_r(BoardUserName, &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return false;
  }
  user.User = found->pw_uid;
  user.Group = found->pw_gid;
  return true;
}

int AsBoardUser(const BoardUser& user, const std::function<int()>& what) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (!BecomeBoardUser(user)) _exit(125);
    _exit(what());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool BoardUserReads(const BoardUser& user, const std::string& path, std::string& bytes) {
  bytes.clear();
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(pipeFds[0]);
    if (!BecomeBoardUser(user)) _exit(125);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) _exit(1);
    char block[4096];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) {
      if (write(pipeFds[1], block, static_cast<std::size_t>(n)) != n) _exit(2);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  // Read while it writes: a file larger than the pipe would hold it otherwise.
  char block[4096];
  for (ssize_t n; (n = read(pipeFds[0], block, sizeof block)) > 0;)
    bytes.append(block, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StartBoardUserLoop(const BoardUser& user, const std::function<void(int out)>& loop,
                        BoardUserLoop& running) {
  int pipeFds[2];
  int ready[2];
  if (pipe(pipeFds) != 0) return false;
  if (pipe(ready) != 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(pipeFds[0]);
    close(ready[0]);
    LoopEnds = 0;
    std::signal(SIGTERM, EndLoop);
    if (!BecomeBoardUser(user)) _exit(125);
    loop(pipeFds[1]);
    if (write(ready[1], "r", 1) != 1) _exit(124);
    close(ready[1]);
    while (LoopEnds == 0)
      loop(pipeFds[1]);
    loop(pipeFds[1]);  // once more after the end was asked: what the last moment left
    _exit(0);
  }
  close(pipeFds[1]);
  close(ready[1]);
  char mark = 0;
  const bool started = read(ready[0], &mark, 1) == 1;
  close(ready[0]);
  running.Child = child;
  running.Out = pipeFds[0];
  return started;
}

std::string EndBoardUserLoop(BoardUserLoop& running) {
  std::string found;
  if (running.Child < 0) return found;
  kill(running.Child, SIGTERM);
  char block[4096];
  for (ssize_t n; (n = read(running.Out, block, sizeof block)) > 0;)
    found.append(block, static_cast<std::size_t>(n));
  close(running.Out);
  int status = 0;
  while (waitpid(running.Child, &status, 0) < 0 && errno == EINTR) {
  }
  running = BoardUserLoop{};
  return found;
}

// While a child program has the terminal, the main thread waits for it in DOS's program
// execution, and this watch reads the signals meanwhile and looks after the terminal. An ending
// signal, or the terminal gone, hangs the child up as the end of its terminal would; the main
// thread serves the stop as soon as the child has ended. A child that is still there after a
// short while is left to itself, and the run ends from here, the terminal given back as far as
// there is one.
#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/host/terminal_state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto ChildHangUpWait = std::chrono::seconds(2);

std::thread Watch;
int ChildEnded = -1;  // an eventfd, written when the main thread is back from the child

struct Process {
  pid_t Id;
  pid_t Parent;
  pid_t Group;
};

std::vector<Process> Processes() {
  std::vector<Process> all;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return all;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long id = std::strtol(entry->d_name, &end, 10);
    if (id <= 0 || *end != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", id);
    FILE* stat = std::fopen(path, "re");
    if (stat == nullptr) continue;  // ended meanwhile
    char line[512];
    const bool got = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* name = got ? std::strrchr(line, ')') : nullptr;  // the name may hold anything
    char state = 0;
    long parent = 0;
    long group = 0;
    if (name != nullptr && std::sscanf(name + 1, " %c %ld %ld", &state, &parent, &group) == 3) {
      all.push_back(
          {static_cast<pid_t>(id), static_cast<pid_t>(parent), static_cast<pid_t>(group)});
    }
  }
  closedir(proc);
  return all;
}

void HangUp(pid_t target) {
  kill(target, SIGHUP);
  kill(target, SIGCONT);  // a stopped one sees it too
}

// What the terminal's end gives its jobs, to every process the child started: SIGHUP for each of
// them in our own process group, and for each process group they made (a shell with job control
// makes one for each job, the one in the foreground among them). Never the group of the
// session's leader, the operator's own shell.
void HangUpChild() {
  const pid_t self = getpid();
  const pid_t ours = getpgrp();
  const pid_t leaders = getsid(0);
  const std::vector<Process> all = Processes();
  std::vector<pid_t> family{self};
  std::vector<pid_t> groups;
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const Process& process : all) {
      if (process.Parent != family[i]) continue;
      family.push_back(process.Id);
      if (process.Group == ours) {
        HangUp(process.Id);
      } else if (process.Group != leaders && process.Group > 1 &&
                 std::find(groups.begin(), groups.end(), process.Group) == groups.end()) {
        groups.push_back(process.Group);
        HangUp(-process.Group);
      }
    }
  }
}

[[noreturn]] void EndRunHere(int signal) {
  {
    std::lock_guard<std::mutex> lock(Terminal.Lock);
    EmergencyRestore();
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Orphans of the child's jobs (a shell that ended at the terminal's end leaves its foreground job)
// are adopted meanwhile, so that they are still found among ours.
void AdoptOrphans(bool adopt) {
  prctl(PR_SET_CHILD_SUBREAPER, adopt ? 1UL : 0UL, 0UL, 0UL, 0UL);
}

bool TerminalGone(const pollfd& terminal) {
  return (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void WatchChild() {
  // The modes are given back from here if need be, while the child may hold the foreground.
  sigset_t backgroundStop;
  sigemptyset(&backgroundStop);
  sigaddset(&backgroundStop, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &backgroundStop, nullptr);
  int ending = 0;
  std::optional<Clock::time_point> giveUp;
  bool terminalThere = true;
  for (;;) {
    pollfd watched[3] = {{ChildEnded, POLLIN, 0},
                         {SignalWakeDescriptor(), POLLIN, 0},
                         {terminalThere ? STDIN_FILENO : -1, 0, 0}};  // only its end
    const int ready = poll(watched, 3, giveUp ? MillisecondsUntil(*giveUp) : -1);
    if (ready < 0 && errno != EINTR) return;
    int stop = 0;
    if ((watched[1].revents & POLLIN) != 0) stop = TakeSignalsForChildWatch();
    if (TerminalGone(watched[2])) {
      terminalThere = false;
      if (stop == 0) stop = SIGHUP;
    }
    if ((watched[0].revents & POLLIN) != 0) {
      // The child has ended; what it left is hung up all the same, for the stop to come.
      if (stop != 0 && ending == 0) HangUpChild();
      return;
    }
    if (stop != 0 && ending == 0) {
      ending = stop;
      HangUpChild();
      giveUp = Clock::now() + ChildHangUpWait;
    }
    if (giveUp && Clock::now() >= *giveUp) EndRunHere(ending);
  }
}

}  // namespace

void StartChildWatch() {
  if (Watch.joinable()) return;
  if (ChildEnded < 0) ChildEnded = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (ChildEnded < 0) return;  // without it the stop waits for the child, as it always could
  AdoptOrphans(true);
  Watch = std::thread(WatchChild);
}

void EndChildWatch() {
  if (!Watch.joinable()) return;
  const std::uint64_t one = 1;
  while (write(ChildEnded, &one, sizeof one) < 0 && errno == EINTR) {
  }
  Watch.join();
  std::uint64_t count = 0;
  while (read(ChildEnded, &count, sizeof count) < 0 && errno == EINTR) {
  }
  AdoptOrphans(false);
  // The orphans adopted that have ended already; any later one is taken when the run ends.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// take_pictures: runs the installer headless on the sample package and writes the screens the
// README shows as SVG files into the folder given: the title, the greeting, the destination
// box, the report at its "<more>" prompt and the abort question.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "installer/main_sequence.h"
#include "platform/dos/program_exit.h"
#include "platform/host/headless.h"
#include "platform/host/run_program.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/timer_tick.h"
#include "tests/support/installer_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_probe.h"
#include "tools/pictures/screen_svg.h"

namespace {

struct Picture {
  const char* File;
  const char* Title;
};

constexpr Picture Title{"title.svg", "The title screen"};
constexpr Picture Greeting{"greeting.svg", "The greeting"};
constexpr Picture Destination{"destination.svg", "The destination box"};
constexpr Picture More{"report-more.svg", "The report at its <more> prompt"};
constexpr Picture Abort{"abort-question.svg", "The abort question"};
constexpr Picture All[] = {Title, Greeting, Destination, More, Abort};

// The packet notice's pause, which comes once the title has laid out the screen.
constexpr unsigned PacketNoticePause = 1000;
// Esc goes in after this many typed characters past the first "<more>".
constexpr int CharactersBeforeEsc = 12;
constexpr unsigned CharacterPause = 5;

bool Shows(const std::string& screen, const char* text) {
  return screen.find(text) != std::string::npos;
}

struct Camera {
  std::map<std::string, ScreenCells> Taken;

  void Take(const Picture& picture) {
    if (!Taken.contains(picture.File)) Taken.emplace(picture.File, CopyColourScreen());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: take_pictures FOLDER\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  // The proposal then depends on nothing of this machine: "ZEV" in the current directory.
  unsetenv("RA");
  unsetenv("FD");

  ResetHeadlessMachine();
  Camera camera;
  // The tick runs on the virtual clock, so the running text stands where the time says.
  double tickDue = TickMilliseconds;
  int charactersAfterMore = -1;
  Headless.OnPause = [&](unsigned ms) {
    while (static_cast<double>(Headless.ClockMs) >= tickDue) {
      RunTick();
      tickDue += TickMilliseconds;
    }
    if (ms == PacketNoticePause) camera.Take(Title);
    if (charactersAfterMore >= 0 && ms == CharacterPause &&
        ++charactersAfterMore == CharactersBeforeEsc) {
      PushKey(27, 0x01);
    }
  };
  Headless.OnKeyWait = [&] {
    const std::string screen = ScreenDump();
    if (Shows(screen, " Hey! ")) {
      camera.Take(Abort);
    } else if (Shows(screen, "<more>")) {
      camera.Take(More);
      if (charactersAfterMore < 0) charactersAfterMore = 0;
    } else if (Shows(screen, "Install ZEV into")) {
      camera.Take(Destination);
    } else if (Shows(screen, " Let's go? ")) {
      camera.Take(Greeting);
    }
    if (AgreeableOperator(screen).empty()) throw HeadlessStall();
  };

  int exitCode = -1;
  {
    ScratchDir scratch;
    WriteSampleInstaller(scratch.Path, 0);
    std::string program = "ZEV210.EXE";
    char* args[] = {program.data(), nullptr};
    try {
      exitCode = RunProgram(HostMode::Headless, 1, args, RunInstaller);
    } catch (const HeadlessStall& stall) {
      std::fprintf(stderr, "take_pictures: %s; the screen:\n%s\n", stall.what(),
                   ScreenDump().c_str());
      return 1;
    }
  }
  if (exitCode != 0) {
    std::fprintf(stderr, "take_pictures: the installer ended with %d\n", exitCode);
    return 1;
  }

  int missing = 0;
  for (const Picture& picture : All) {
    const auto found = camera.Taken.find(picture.File);
    if (found == camera.Taken.end()) {
      std::fprintf(stderr, "take_pictures: the run never showed %s\n", picture.File);
      ++missing;
      continue;
    }
    const std::string path = folder + "/" + picture.File;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << ScreenSvg(found->second, picture.Title);
    if (!out.flush()) {
      std::fprintf(stderr, "take_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return missing == 0 ? 0 : 1;
}

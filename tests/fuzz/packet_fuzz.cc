// Arbitrary bytes behind the executable: the directory is read and every entry written, and
// every file that comes out holds exactly its entry's bytes, or does not exist at all.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/main_sequence.h"
#include "installer/target_dir.h"
#include "packet/my_exe_size.h"
#include "packet/packet_directory.h"
#include "packet/packet_writer.h"
#include "platform/dos/dos_files.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"

namespace {

// Plain storage: the exit handler that removes the directory runs after the destructors of
// statics made before it was registered, a std::string holding the name among them.
char WorkDirName[] = "/tmp/zev-fuzz-XXXXXX";

std::string WorkDir() {
  static const bool made = [] {
    if (mkdtemp(WorkDirName) == nullptr) abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkDirName, ignored);
    });
    return true;
  }();
  return made ? WorkDirName : "";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

void Check(bool condition) {
  if (!condition) abort();
}

// The bytes the entry of that number must produce, or false when it may produce no file.
bool ExpectedContents(std::uint8_t number, const std::string& file, std::string& contents) {
  if (number == 0 || PacketDir.CutShort) return false;
  const PacketEntry& entry = PacketDir.Entries[number - 1];
  if (entry.NameLength > 12 || entry.Offset < 0 || entry.Size < 0) return false;
  const std::int64_t from = std::int64_t{PacketDir.DataStart} + entry.Offset;
  if (from + entry.Size > static_cast<std::int64_t>(file.size())) return false;
  contents = file.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(entry.Size));
  return true;
}

void WriteAndCheck(const std::string& packetName, const std::string& override,
                   const std::string& target, const std::string& file) {
  const std::string dest = target + "/" + override;
  std::string expected;
  const bool sound = ExpectedContents(FindPacketEntry(packetName), file, expected);
  DestOverride = override;
  WriteFromPacket(packetName);
  Check(DestOverride.empty());
  Check(Exists(dest) == sound);
  if (sound) Check(ReadAll(dest) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetHeadlessMachine();
  StartConsole();
  SetWindow(2, 14, 79, 22);
  PageLineCounter = 1;
  Headless.OnKeyWait = [] { PushKey(13, 0x1C); };

  const std::string work = WorkDir();
  const std::string target = work + "/T";
  std::filesystem::remove_all(target);
  std::filesystem::create_directory(target);
  const std::string path = work + "/ZEV210.EXE";
  std::string file(MyExeSize, '\xEE');
  file.append(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  TargetDir = target;
  if (Failed(HoldTargetDir())) abort();
  if (Failed(DosOpen(path, DosAccess::Read, InstallerFile))) abort();
  ReadPacketDirectory();
  Check(PacketDir.Count <= 15);

  // Every record under its own name, written to a safe name: a record's name could hold any
  // byte, a path separator included.
  for (std::uint8_t k = 0; k < PacketDir.Count; ++k) {
    const PacketEntry& entry = PacketDir.Entries[k];
    if (entry.NameLength == 0) continue;
    WriteAndCheck(std::string(EntryName(entry)), "F" + std::to_string(k), target, file);
  }
  // The names the installer asks for, and the example set.
  const char* const names[] = {"ZEV.EXE", "ZEV.CTL",  "TITLE.ZEV",  "HAT.ZEV",    "FOOT.ZEV",
                               "BDL.ZEV", "NEWS.ZEV", "README.ZEV", "CONVERT.EXE"};
  for (const char* name : names)
    WriteAndCheck(name, std::string("N.") + name, target, file);
  InstallExamples();
  Check(DestOverride.empty());
  const char* const examples[][2] = {{"QX-ZEV.CTL", "ZEV.CTL"},
                                     {"TITLE.ZEV", "TITLE.ZEV"},
                                     {"HAT.ZEV", "HAT.ZEV"},
                                     {"FOOT.ZEV", "FOOT.ZEV"},
                                     {"BDL.ZEV", "BDL.ZEV"}};
  for (const auto& example : examples) {
    const std::string dest = target + "/EXAMPLE/" + example[0];
    std::string expected;
    const bool sound = ExpectedContents(FindPacketEntry(example[1]), file, expected);
    Check(Exists(dest) == sound);
    if (sound) Check(ReadAll(dest) == expected);
  }

  DosClose(InstallerFile);
  InstallerFile = NoHandle;
  Headless.OnKeyWait = nullptr;
  return 0;
}

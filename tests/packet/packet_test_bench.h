#pragma once
// A headless installer with a packet of the test's making: a scratch directory holding an
// installer file (MyExeSize filler bytes, the directory, the data) open as InstallerFile, and
// a destination directory as TargetDir, with the report window current. Header-only, since
// every test file of the area is its own source.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/main_sequence.h"
#include "installer/target_dir.h"
#include "packet/my_exe_size.h"
#include "packet/packet_directory.h"
#include "packet/packet_entry.h"
#include "packet/packet_writer.h"
#include "platform/dos/dos_files.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_probe.h"

// Test contents: bytes that differ from offset to offset and from seed to seed.
inline std::string PatternBytes(std::size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  std::uint32_t state = 2463534242u ^ (seed * 0x9E3779B9u);
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state & 0xFFu);
  }
  return bytes;
}

inline PacketEntry MakeEntry(const std::string& name, std::int32_t offset, std::int32_t size,
                             std::uint32_t stamp) {
  PacketEntry entry;
  SetEntryName(entry, name);
  entry.Offset = offset;
  entry.Size = size;
  entry.Stamp = stamp;
  return entry;
}

// The directory bytes of the records as given, without a terminating record.
inline std::string DirectoryBytes(const std::vector<PacketEntry>& records) {
  std::string bytes;
  for (const PacketEntry& entry : records) {
    const PacketRecordBytes record = EncodePacketEntry(entry);
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

struct PacketBench {
  PacketBench();
  ~PacketBench();
  PacketBench(const PacketBench&) = delete;
  PacketBench& operator=(const PacketBench&) = delete;

  // Writes the installer file as MyExeSize filler bytes plus the given bytes, opens it as
  // InstallerFile, reads its directory and clears the fault switch and its counts.
  void Open(const std::string& afterExecutable);
  // Records, a terminating record, then the data.
  void Open(const std::vector<PacketEntry>& records, const std::string& data);

  std::string Dest(const std::string& name) const { return Target + "/" + name; }

  ScratchDir Scratch;
  std::string Target;  // host path of TargetDir
};

inline PacketBench::PacketBench() {
  ResetHeadlessMachine();
  StartConsole();
  SetWindow(2, 14, 79, 22);
  SetTextAttr(0x30);
  ClearWindow();
  PageLineCounter = 1;
  // The page prompt of a long report is answered at once.
  Headless.OnKeyWait = [] { PushKey(13, 0x1C); };
  Target = Scratch.Path + "/T";
  mkdir(Target.c_str(), 0777);
  TargetDir = Target;
  HoldTargetDir();
  DestOverride = "";
  InstallerFile = NoHandle;
}

inline PacketBench::~PacketBench() {
  if (InstallerFile != NoHandle) DosClose(InstallerFile);
  InstallerFile = NoHandle;
  Headless.OnKeyWait = nullptr;
  Headless.OnPause = nullptr;
  ClearFaults();
}

inline void PacketBench::Open(const std::string& afterExecutable) {
  const std::string path = Scratch.Path + "/ZEV210.EXE";
  WriteHostFile(path, std::string(MyExeSize, '\xEE') + afterExecutable);
  ASSERT_EQ(DosOpen(path, DosAccess::ReadWrite, InstallerFile), DosError::None);
  ReadPacketDirectory();
  ClearFaults();
}

inline void PacketBench::Open(const std::vector<PacketEntry>& records, const std::string& data) {
  Open(DirectoryBytes(records) + DirectoryBytes({PacketEntry{}}) + data);
}

// The report line on a screen row: "Writing " in 30h, the name in 31h, " - " in 30h, then the
// outcome in its attribute, and nothing after it.
inline void ExpectWritingLine(int row, const std::string& shown, const std::string& outcome,
                              std::uint8_t outcomeAttr) {
  const std::string text = "Writing " + shown + " - " + outcome;
  EXPECT_EQ(ScreenText(2, row, static_cast<int>(text.size())), text) << ScreenDump();
  // The rest of the row stays blank.
  const int end = 2 + static_cast<int>(text.size());
  EXPECT_EQ(ScreenText(end, row, 80 - end + 1), std::string(80 - end + 1, ' '));
  std::string attrs;
  attrs += std::string(8, '0') + std::string(shown.size(), '1') + "000";
  attrs += std::string(outcome.size(), outcomeAttr == 0x31 ? '1' : '0');
  std::string seen;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const std::uint8_t attr = ScreenAttr(2 + i, row);
    seen += attr == 0x30 ? '0' : attr == 0x31 ? '1' : '?';
  }
  EXPECT_EQ(seen, attrs) << "attributes of \"" << text << "\" (0 for 30h, 1 for 31h)";
}

// The modification time of a host file, as local date and time, equals the stamp's.
inline void ExpectFileStamp(const std::string& path, std::uint32_t stamp) {
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
  std::tm local{};
  const std::time_t when = st.st_mtim.tv_sec;
  ASSERT_NE(localtime_r(&when, &local), nullptr);
  const DosDateTime expected = UnpackDosStamp(stamp);
  EXPECT_EQ(local.tm_year + 1900, expected.Year) << path;
  EXPECT_EQ(local.tm_mon + 1, expected.Month) << path;
  EXPECT_EQ(local.tm_mday, expected.Day) << path;
  EXPECT_EQ(local.tm_hour, expected.Hour) << path;
  EXPECT_EQ(local.tm_min, expected.Minute) << path;
  EXPECT_EQ(local.tm_sec, expected.Second) << path;
}

#pragma once
// What every test of zevpack needs: the program and the stub of this build, the sample
// package in a scratch directory, packets made by hand, and a readable account of a run.
// Header-only, as program_run.h.
#include <filesystem>
#include <string>
#include <vector>

#include "packet/packet_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/program_run.h"

inline const std::string Zevpack = std::string(ZEV_BUILD_DIR) + "/zevpack";
inline const std::string Stub = std::string(ZEV_BUILD_DIR) + "/zev210-stub";

inline std::string Shown(const ProgramRun& run) {
  return "status " + std::to_string(run.Status) + "\n--- stdout\n" + run.Out + "--- stderr\n" +
         run.Err;
}

inline bool Has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

inline std::vector<std::string> Nine() {
  return {InstallerFileNames.begin(), InstallerFileNames.end()};
}

inline ProgramRun Zev(std::vector<std::string> args) {
  args.insert(args.begin(), Zevpack);
  return RunProgram(args);
}

// A scratch directory with the sample package and three files the installer knows nothing of.
struct PackageDir {
  PackageDir() {
    for (const std::string& name : Nine()) {
      std::filesystem::copy_file(std::string(ZEV_SOURCE_DIR) + "/package/" + name, name);
    }
    WriteHostFile("HELLO.TXT", "Hello.\r\n");
    WriteHostFile("NOTES.DOC", "Notes.\r\n");
    WriteHostFile("DATA.BIN", std::string(300, '\x01'));
  }
  ScratchDir Scratch;
};

// A record of one byte at the start of the data.
inline PacketEntry MakeRecord(const std::string& name, std::uint32_t stamp) {
  PacketEntry entry;
  SetEntryName(entry, name);
  entry.Size = 1;
  entry.Stamp = stamp;
  return entry;
}

// Where HandPacket puts the directory: give list, check and extract --offset 4096.
inline constexpr const char* HandOffset = "4096";

// A file as build would never write one: 4096 bytes of executable, the records, the
// terminating one, then data.
inline std::string HandPacket(const std::vector<PacketEntry>& records, const std::string& data) {
  std::string file(4096, 'S');
  for (const PacketEntry& entry : records) {
    const PacketRecordBytes bytes = EncodePacketEntry(entry);
    file.append(bytes.begin(), bytes.end());
  }
  const PacketRecordBytes end = EncodePacketEntry(PacketEntry{});
  file.append(end.begin(), end.end());
  return file + data;
}

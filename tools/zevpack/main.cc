// zevpack: builds, lists and checks the packet behind the installer's executable.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_builder.h"
#include "tools/zevpack/stub.h"

namespace {

constexpr const char* Usage =
    "usage: zevpack build [--offset N] [--stub STUB] OUTPUT FILE...\n"
    "       zevpack list [--offset N] FILE\n"
    "       zevpack check [--offset N] FILE\n"
    "\n"
    "build  writes OUTPUT: the installer stub followed by a packet of the FILEs (1 to 15,\n"
    "       named in 8.3 form in upper case), in the order given, each with the date and time\n"
    "       of its modification. The stub is STUB, or without --stub the one installed with\n"
    "       zevpack (../lib/zev/zev210-stub from zevpack's own directory). With --offset, a\n"
    "       stub of another size than N is refused.\n"
    "list   prints the packet directory of FILE: name, offset, size, date and time.\n"
    "check  tells whether the packet of FILE is sound: the directory complete and every\n"
    "       entry inside the file. The exit status is 1 when it is not.\n"
    "\n"
    "The packet starts at offset N, or without --offset where FILE's ELF image ends.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "zevpack: %s\n", message.c_str());
  return 2;
}

struct Arguments {
  std::optional<std::uint32_t> Offset;
  std::optional<std::string> Stub;
  std::vector<std::string> Operands;
};

bool ParseArguments(int argc, char** argv, Arguments& args, std::string& error) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--offset") {
      if (i + 1 >= argc) {
        error = "--offset needs a number";
        return false;
      }
      const std::string_view number = argv[++i];
      std::uint32_t value = 0;
      const auto [end, status] =
          std::from_chars(number.data(), number.data() + number.size(), value);
      if (status != std::errc() || end != number.data() + number.size()) {
        error = "--offset takes a decimal byte offset, not \"" + std::string(number) + "\"";
        return false;
      }
      args.Offset = value;
    } else if (arg == "--stub") {
      if (i + 1 >= argc) {
        error = "--stub needs the path of the installer stub";
        return false;
      }
      args.Stub = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + std::string(arg);
      return false;
    } else {
      args.Operands.emplace_back(arg);
    }
  }
  return true;
}

// Reads FILE and its packet directory; false with the message already written.
bool LoadPacket(const Arguments& args, std::vector<std::uint8_t>& file, std::uint32_t& offset,
                PacketDirectory& dir) {
  std::string error;
  if (args.Operands.size() != 1) {
    Fail("give exactly one FILE; see zevpack --help");
    return false;
  }
  const std::string& path = args.Operands[0];
  if (!ReadHostBytes(path, file, error)) {
    Fail(error);
    return false;
  }
  std::uint64_t found = 0;
  if (args.Offset) {
    found = *args.Offset;
  } else if (!ElfImageEnd(file, found, error)) {
    Fail(path + ": " + error + "; give the packet offset with --offset");
    return false;
  }
  if (found > 0x7FFFFFFFu) {
    Fail(path + ": the packet offset " + std::to_string(found) + " is out of range");
    return false;
  }
  offset = static_cast<std::uint32_t>(found);
  dir = ScanPacketDirectory(file, offset);
  return true;
}

int Build(const Arguments& args) {
  if (args.Operands.size() < 2) return Fail("build needs OUTPUT and at least one FILE");
  std::string error;
  std::string stub;
  if (args.Stub) {
    stub = *args.Stub;
  } else if (!FindInstalledStub(OwnExecutablePath(), stub, error)) {
    return Fail(error);
  }
  std::vector<std::uint8_t> image;
  if (!ReadHostBytes(stub, image, error)) return Fail(error);
  if (!CheckStubImage(image, stub, error)) return Fail(error);
  const std::vector<std::string> files(args.Operands.begin() + 1, args.Operands.end());
  if (!BuildPacketFile(stub, args.Operands[0], files, args.Offset, error)) return Fail(error);
  return 0;
}

int List(const Arguments& args) {
  std::vector<std::uint8_t> file;
  std::uint32_t offset = 0;
  PacketDirectory dir;
  if (!LoadPacket(args, file, offset, dir)) return 2;
  std::fputs(FormatPacketListing(dir).c_str(), stdout);
  for (const std::string& problem : PacketProblems(dir, file.size())) {
    std::fprintf(stderr, "zevpack: %s: %s\n", args.Operands[0].c_str(), problem.c_str());
  }
  return 0;
}

int Check(const Arguments& args) {
  std::vector<std::uint8_t> file;
  std::uint32_t offset = 0;
  PacketDirectory dir;
  if (!LoadPacket(args, file, offset, dir)) return 2;
  const std::vector<std::string> problems = PacketProblems(dir, file.size());
  const char* path = args.Operands[0].c_str();
  if (problems.empty()) {
    const bool terminated = dir.Entries[dir.Count - 1].NameLength == 0;
    std::printf("%s: packet sound, %u files, directory at offset %lu, data from %ld\n", path,
                static_cast<unsigned>(dir.Count - (terminated ? 1 : 0)),
                static_cast<unsigned long>(offset), static_cast<long>(dir.DataStart));
    return 0;
  }
  for (const std::string& problem : problems)
    std::printf("%s: %s\n", path, problem.c_str());
  std::printf("%s: packet damaged\n", path);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(Usage, stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(Usage, stdout);
    return 0;
  }
  Arguments args;
  std::string error;
  if (!ParseArguments(argc, argv, args, error)) return Fail(error);
  if (command == "build") return Build(args);
  if (command == "list") return List(args);
  if (command == "check") return Check(args);
  return Fail("unknown command " + std::string(command) + "; see zevpack --help");
}

// zevpack: builds, lists, checks and extracts the packet behind the installer's executable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_builder.h"
#include "platform/dos/dos_path.h"
#include "tools/zevpack/extract.h"
#include "tools/zevpack/stub.h"
#include "tools/zevpack/version.h"

namespace {

// Goes to standard output when help is asked for and to standard error when no command is given.
// The exit statuses promised at its end are spread over the code below, from Fail (2) to NoPacket
// and the returns of Check and Extract (1), so they have to change together.
constexpr const char* Usage =
    "usage: zevpack build [--any-files] [--offset N] [--stub STUB] [--] OUTPUT FILE...\n"
    "       zevpack list [--offset N] [--] FILE\n"
    "       zevpack check [--offset N] [--] FILE\n"
    "       zevpack extract [--force] [--offset N] [--] FILE [DIR]\n"
    "       zevpack --help | --version\n"
    "\n"
    "build  writes OUTPUT: the installer stub followed by a packet of the FILEs (1 to 15,\n"
    "       named in 8.3 form in upper case), in the order given, each with the date and time\n"
    "       of its modification. The installer reads nine names, ZEV.EXE ZEV.CTL TITLE.ZEV\n"
    "       HAT.ZEV FOOT.ZEV BDL.ZEV CONVERT.EXE NEWS.ZEV README.ZEV, and no other: FILEs that\n"
    "       lack one of them or add another are refused, or with --any-files packed anyway\n"
    "       (the names are reported either way). The stub is STUB, or without --stub the one\n"
    "       installed with zevpack (../lib/zev/zev210-stub from zevpack's own directory); it\n"
    "       must be the installer's stub exactly as built. With --offset, a stub of another\n"
    "       size than N is refused. OUTPUT \"-\" is refused: the installer is a file of its\n"
    "       own (write ./- for a file of that name). An OUTPUT not named ZEV210.EXE (in\n"
    "       either case) is built with a warning: under another name the installer installs\n"
    "       nothing.\n"
    "list   prints the packet directory of FILE: name, offset, size, date and time, marking\n"
    "       the files the installer never reads and naming those it would miss.\n"
    "check  tells whether the packet of FILE is sound: the directory complete, every entry\n"
    "       inside the file, names and dates as build writes them, and the installer's nine\n"
    "       files. Faults go to standard error, the verdict to standard output.\n"
    "extract writes the files of the packet of FILE into the directory DIR (without DIR,\n"
    "       the current one), each with its date and time as its modification time and\n"
    "       mode 0644 less the umask. A packet with any fault check reports, the file set\n"
    "       aside, is not extracted: its faults go to standard error, and nothing is written.\n"
    "       A name already in DIR, a symbolic link too, is refused before anything is\n"
    "       written, or with --force replaced: the link itself, never what it leads to.\n"
    "       A FILE with nothing behind its executable is \"no packet\" for list, check and\n"
    "       extract.\n"
    "\n"
    "The packet starts at offset N, or without --offset where FILE's ELF image ends.\n"
    "\"--\" ends the options. Exit status: 0 done; 1 check or extract found a fault, or no\n"
    "packet; 2 refused or failed.\n";

// Returns the exit status 2 so that a command can end with "return Fail(...)". LoadPacket and
// LoadOnePacket use it for the message alone and return false, which their callers turn into 2.
int Fail(const std::string& message) {
  std::fprintf(stderr, "zevpack: %s\n", message.c_str());
  return 2;
}

// What the command line said, before anyone asks whether the options suit the command; main does
// that afterwards.
struct Arguments {
  std::string Command;
  // Empty means the offset is to be found from the ELF image; 0 is an offset like any other, so no
  // number could stand for "not given".
  std::optional<std::uint32_t> Offset;
  std::optional<std::string> Stub;
  bool AnyFiles = false;
  bool Force = false;
  bool Help = false;
  bool Version = false;
  std::vector<std::string> Operands;
};

// The value of an option given as "--name value" or "--name=value"; false at the end.
bool OptionValue(int argc, char** argv, int& i, std::string_view inlineValue, bool hasInline,
                 std::string& value) {
  if (hasInline) {
    value = inlineValue;
    return true;
  }
  if (i + 1 >= argc) return false;
  // Moves the caller's index too, so that the loop in ParseArguments does not take the value for
  // an operand. The next argument is taken whatever it looks like: "--stub --force" makes
  // "--force" the path of the stub.
  value = argv[++i];
  return true;
}

bool ParseArguments(int argc, char** argv, Arguments& args, std::string& error) {
  int i = 1;
  // Only the very first argument can be the command. In "zevpack --force extract A" the word
  // extract becomes an operand, Command stays empty, and main answers with the usage text.
  if (argc > 1 && argv[1][0] != '-') {
    args.Command = argv[1];
    args.Help = args.Command == "help";
    i = 2;
  }
  bool optionsEnded = false;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is let through as an operand so that RefuseDash can explain why it is refused,
    // instead of it being called an unknown option. Empty arguments are operands too, which also
    // makes arg[0] fit to read.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      args.Operands.emplace_back(arg);
      continue;
    }
    const std::size_t equals = arg.find('=');
    // Without an equals sign, equals is npos and name is the whole argument. Only --offset and
    // --stub are matched by name; the flags are matched by the whole argument, so "--force=1" ends
    // as an unknown option.
    const std::string_view name = arg.substr(0, equals);
    const bool hasInline = equals != std::string_view::npos;
    const std::string_view inlineValue = hasInline ? arg.substr(equals + 1) : "";
    std::string value;
    if (arg == "--") {
      // Only the first "--" gets here; a later one is an operand, because optionsEnded is tested
      // before anything else.
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      args.Help = true;
    } else if (arg == "--version") {
      args.Version = true;
    } else if (arg == "--any-files") {
      args.AnyFiles = true;
    } else if (arg == "--force") {
      args.Force = true;
    } else if (name == "--offset") {
      if (!OptionValue(argc, argv, i, inlineValue, hasInline, value)) {
        error = "--offset needs a number";
        return false;
      }
      std::uint32_t offset = 0;
      // from_chars skips no blanks and takes no sign for an unsigned number. It stops at the first
      // character that is no digit, so "12k" leaves end short of the string's end and is refused,
      // while 4294967296 does not fit 32 bits and fails by its status.
      const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), offset);
      if (value.empty() || status != std::errc() || end != value.data() + value.size()) {
        error = "--offset takes a decimal byte offset, not \"" + value + "\"";
        return false;
      }
      args.Offset = offset;
    } else if (name == "--stub") {
      // "--stub=" does give a value, an empty one, so that is tested as well.
      if (!OptionValue(argc, argv, i, inlineValue, hasInline, value) || value.empty()) {
        error = "--stub needs the path of the installer stub";
        return false;
      }
      args.Stub = value;
    } else {
      error = "unknown option " + std::string(arg) + "; see zevpack --help";
      return false;
    }
  }
  return true;
}

// "-" would mean a standard stream, which zevpack never reads or writes.
bool RefuseDash(const std::vector<std::string>& operands, std::size_t from, const char* what,
                std::string& error) {
  // Looks at each operand from the given index to the end of the list; an index at the end finds
  // nothing to refuse.
  for (std::size_t k = from; k < operands.size(); ++k) {
    if (operands[k] == "-") {
      error = std::string(what) + " \"-\" refused: zevpack reads and writes named files, " +
              "never standard input or output (write ./- for a file of that name)";
      return false;
    }
  }
  return true;
}

void ReportFaults(const std::string& path, const std::vector<std::string>& faults) {
  // An empty list prints nothing, so callers pass their lists on without testing them.
  for (const std::string& fault : faults)
    std::fprintf(stderr, "zevpack: %s: %s\n", path.c_str(), fault.c_str());
}

// The installer opens itself by this name, found as DOS finds names: letters in either case.
constexpr std::string_view InstallerName = "ZEV210.EXE";

void WarnOfOutputName(const std::string& output) {
  // Only a warning: the installer has been written by the time Build calls this, and the exit
  // status stays 0.
  if (SameDosName(PacketNameOfPath(output), InstallerName)) return;
  std::fprintf(stderr,
               "zevpack: %s: warning: the installer runs only under the name %s (in either "
               "case); under another it installs nothing and says \"It's not fair to rename "
               "me!\"\n",
               output.c_str(), std::string(InstallerName).c_str());
}

// Every check comes before what follows from it: the arguments, then the stub, then the files
// themselves, and only then the file set they make, so one missing file is told as such and
// not as the set it spoils. What is told of a finished installer waits until it is written.
int Build(const Arguments& args) {
  // Two operands at the least, which also makes Operands[0] and begin() + 1 below valid.
  if (args.Operands.size() < 2) return Fail("build needs OUTPUT and at least one FILE");
  std::string error;
  if (!RefuseDash(args.Operands, 0, "OUTPUT", error)) return Fail(error);
  if (!RefuseDash(args.Operands, 1, "FILE", error)) return Fail(error);
  const std::string& output = args.Operands[0];
  const std::vector<std::string> files(args.Operands.begin() + 1, args.Operands.end());

  std::vector<std::string> names;
  std::vector<PacketFileInfo> named;
  for (const std::string& path : files) {
    // Judged on the name the file would have in the packet, while the message also gives the path
    // it came from, as the two can differ.
    const std::string fault = PacketNameFault(PacketNameOfPath(path));
    if (!fault.empty()) {
      return Fail("bad packet name \"" + PacketNameOfPath(path) + "\" (from " + path +
                  "): " + fault);
    }
    names.push_back(PacketNameOfPath(path));
    named.push_back({names.back(), 0, 0});
  }
  // The sizes do not matter yet: this is the count and the names given twice.
  if (PacketDirectoryBytes(named, error).empty()) return Fail(error);

  std::string stub;
  // A stub named on the command line wins, and the installed one is then not looked for; either
  // way CheckStub has to pass it before it is used.
  if (args.Stub) {
    stub = *args.Stub;
  } else if (!FindInstalledStub(OwnExecutablePath(), stub, error)) {
    return Fail(error);
  }
  if (!CheckStub(stub, error)) return Fail(error);
  PacketSources sources;
  if (!OpenPacketSources(stub, output, files, args.Offset, sources, error)) return Fail(error);

  const std::vector<std::string> set = FileSetMessages(CheckFileSet(names));
  // With --any-files the same messages are held back and printed after the file is written;
  // without it, any message at all stops the build here.
  if (!set.empty() && !args.AnyFiles) {
    ReportFaults(output, set);
    return Fail(output +
                " not built: the installer would not install this package as it is; "
                "pack its nine files, or give --any-files to build it anyway");
  }
  if (!WritePacketFile(sources, output, error)) return Fail(error);
  WarnOfOutputName(output);
  // Prints something only under --any-files, since without it a set with messages has already been
  // refused.
  ReportFaults(output, set);
  return 0;
}

// Filled by LoadPacket, which has three outcomes. False means a message was printed and the
// command should end with 2; true with None means there is no packet, and Offset and Dir are left
// as they were; true without None means Dir was read, though its records still have to go through
// PacketProblems.
struct LoadedPacket {
  std::string Path;
  HostFile File;  // kept open, so that extract reads the very file the directory came from
  std::uint64_t Size = 0;
  std::uint32_t Offset = 0;
  bool None = false;  // nothing lies behind the executable: a program, or a bare stub
  PacketDirectory Dir;
};

// Opens the file and reads its packet directory, and nothing more of it; false with the
// message already written.
bool LoadPacket(const std::string& path, std::optional<std::uint32_t> offset,
                LoadedPacket& packet) {
  std::string error;
  packet.Path = path;
  packet.File.Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (packet.File.Fd < 0) {
    Fail("cannot open " + path + ": " + std::strerror(errno));
    return false;
  }
  const int fd = packet.File.Fd;
  struct stat& info = packet.File.Info;
  std::uint64_t found = 0;
  // Asked of the open descriptor, not of the path, so the size belongs to the very file that is
  // read. The type is tested because a directory can be opened for reading too.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Fail("not a plain file: " + path);
    return false;
  }
  packet.Size = static_cast<std::uint64_t>(info.st_size);
  // A given offset is taken as it is and no ELF image is looked for, so it also serves a file
  // whose image end cannot be found.
  if (offset) {
    found = *offset;
  } else if (!ElfImageEndOfFile(fd, packet.Size, found, error)) {
    Fail(path + ": " + error + "; give the packet offset with --offset");
    return false;
  }
  // The limit is the greatest signed 32-bit value. It is needed for --offset too, which accepts
  // numbers up to 4294967295, and it makes the narrowing cast to packet.Offset below lossless.
  if (found > 0x7FFFFFFFu) {
    Fail(path + ": the packet offset " + std::to_string(found) + " is out of range");
    return false;
  }
  // Equal counts as nothing: an image that ends at byte 5000 of a 5000-byte file has no byte
  // behind it. This returns true because it is an answer and no failure, so the commands end with
  // 1 through NoPacket and not with 2.
  if (found >= packet.Size) {
    packet.None = true;
    std::fprintf(stderr, "zevpack: %s: nothing follows %s at byte %llu\n", path.c_str(),
                 offset ? "the offset given" : "the executable image",
                 static_cast<unsigned long long>(found));
    return true;
  }
  packet.Offset = static_cast<std::uint32_t>(found);
  packet.Dir = ReadPacketDirectoryOf(fd, packet.Size, packet.Offset, error);
  // ReadPacketDirectoryOf tells of failure only through error, so error must still be empty when
  // it is called.
  if (!error.empty()) {
    Fail(path + ": " + error);
    return false;
  }
  return true;
}

// list and check take exactly one FILE.
bool LoadOnePacket(const Arguments& args, LoadedPacket& packet) {
  std::string error;
  if (args.Operands.size() != 1) {
    Fail("give exactly one FILE; see zevpack --help");
    return false;
  }
  if (!RefuseDash(args.Operands, 0, "FILE", error)) {
    Fail(error);
    return false;
  }
  return LoadPacket(args.Operands[0], args.Offset, packet);
}

// The verdict of list, check and extract alike for a file without a packet.
int NoPacket(const LoadedPacket& packet) {
  // The verdict goes to standard output, while the reason, with the byte it looked at, was already
  // sent to standard error by LoadPacket.
  std::printf("%s: no packet\n", packet.Path.c_str());
  return 1;
}

int List(const Arguments& args) {
  LoadedPacket packet;
  if (!LoadOnePacket(args, packet)) return 2;
  if (packet.None) return NoPacket(packet);
  std::fputs(FormatPacketListing(packet.Dir).c_str(), stdout);
  // Faults are reported after the listing and do not change the status: a faulty packet that could
  // be read is still listed, with 0. A script that wants to know whether a packet is sound has to
  // use check.
  ReportFaults(packet.Path, PacketProblems(packet.Dir, packet.Size));
  return 0;
}

int Check(const Arguments& args) {
  LoadedPacket packet;
  if (!LoadOnePacket(args, packet)) return 2;
  if (packet.None) return NoPacket(packet);
  // These are faults of the directory and its entries; the file set is judged apart below, because
  // Extract refuses a packet for the first kind and not for the second.
  const std::vector<std::string> problems = PacketProblems(packet.Dir, packet.Size);
  ReportFaults(packet.Path, problems);
  // The file set of a directory the installer cannot read whole would only tell again what
  // the damage took: the names of a directory cut short, of a record whose name is too long.
  if (PacketDamaged(packet.Dir, packet.Size)) {
    std::printf("%s: packet damaged\n", packet.Path.c_str());
    return 1;
  }
  const std::vector<std::string> set = FileSetMessages(CheckFileSet(PacketFileNames(packet.Dir)));
  ReportFaults(packet.Path, set);
  const std::size_t files = PacketFileNames(packet.Dir).size();
  std::printf("%s: packet %s, %zu %s, directory at offset %lu, data from %ld\n",
              packet.Path.c_str(), problems.empty() && set.empty() ? "sound" : "unfit to install",
              files, files == 1 ? "file" : "files", static_cast<unsigned long>(packet.Offset),
              static_cast<long>(packet.Dir.DataStart));
  // The same condition as the word "sound" above, and the two must stay alike. A packet without
  // faults that lacks one of the nine files is "unfit to install" and gives 1.
  return problems.empty() && set.empty() ? 0 : 1;
}

// The whole packet is checked before the first file is written, so a faulty one writes
// nothing. The file set is no fault here: a packet of other files is given back as well.
int Extract(const Arguments& args) {
  std::string error;
  if (args.Operands.empty() || args.Operands.size() > 2) {
    return Fail("extract takes FILE and at most one DIR; see zevpack --help");
  }
  // Handed over as a list of one, because RefuseDash reads to the end of its list and a "-" given
  // as DIR would otherwise be told as FILE.
  if (!RefuseDash({args.Operands[0]}, 0, "FILE", error)) return Fail(error);
  if (!RefuseDash(args.Operands, 1, "DIR", error)) return Fail(error);
  LoadedPacket packet;
  if (!LoadPacket(args.Operands[0], args.Offset, packet)) return 2;
  if (packet.None) return NoPacket(packet);
  const std::vector<std::string> problems = PacketProblems(packet.Dir, packet.Size);
  // Faults in the packet end with 1, as in Check, whereas a failure in ExtractPacket ends with 2.
  if (!problems.empty()) {
    ReportFaults(packet.Path, problems);
    return 1;
  }
  const std::string dir = args.Operands.size() == 2 ? args.Operands[1] : ".";
  // Reads through the descriptor LoadPacket opened, so a file put at the path in the meantime
  // cannot be mixed with this directory.
  if (!ExtractPacket(packet.File.Fd, packet.Dir, dir, args.Force, error)) return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  std::string error;
  // The result is held back so that an unknown command is reported ahead of a bad option.
  const bool parsed = ParseArguments(argc, argv, args, error);
  // Help counts as known, which lets both "zevpack help" and an unknown command followed by --help
  // print the usage text. After a parsing error, args holds only what came before the bad option.
  const bool known = args.Command.empty() || args.Command == "build" || args.Command == "list" ||
                     args.Command == "check" || args.Command == "extract" || args.Help;
  // The command comes first on the line, so it is the first thing to be wrong.
  if (!known) return Fail("unknown command " + args.Command + "; see zevpack --help");
  // Stands before the help, so "zevpack --help --bogus" is an error and prints no usage text.
  if (!parsed) return Fail(error);
  if (args.Help) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (args.Version) {
    std::printf("%s\n", KitVersion);
    return 0;
  }
  if (args.Command.empty()) {
    std::fputs(Usage, stderr);
    return 2;
  }
  // Options that do not suit the command are refused, not ignored. --offset is in neither test
  // because all four commands take it.
  if (args.Command != "build" && (args.Stub || args.AnyFiles)) {
    return Fail("--stub and --any-files are options of build only");
  }
  if (args.Command != "extract" && args.Force) return Fail("--force is an option of extract only");
  if (args.Command == "build") return Build(args);
  if (args.Command == "list") return List(args);
  if (args.Command == "check") return Check(args);
  // Only extract is left here: unknown commands, help and the empty command have returned above. A
  // new command needs its name in known and a branch of its own, or it would run as extract.
  return Extract(args);
}

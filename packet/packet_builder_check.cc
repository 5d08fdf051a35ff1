// The rules a packet is held to: the names and dates build writes, the files the installer
// reads, and the faults check and list report.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "packet/packet_builder.h"

namespace {

// The dot is not in the set, and ValidPacketName relies on that: a second dot lands in the
// extension and fails here.
bool NameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Swaps each byte outside 0x20 to 0x7E for one '?', so the length stays the same. Names read from
// a packet can hold any byte, and control codes must not reach the terminal.
std::string Printable(std::string_view name) {
  std::string shown;
  for (const char c : name)
    shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  return shown;
}

// Records are counted from 1 in messages and from 0 in the code, so index 0 is shown as "record
// 1".
std::string RecordLabel(std::size_t k, const PacketEntry& entry) {
  return "record " + std::to_string(k + 1) + " (" + Printable(EntryName(entry)) + ")";
}

// The unpacked fields are printed unchecked, because PacketProblems uses this to show stamps that
// are no date.
std::string DateText(std::uint32_t stamp) {
  const DosDateTime when = UnpackDosStamp(stamp);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d:%02d", when.Year, when.Month,
                when.Day, when.Hour, when.Minute, when.Second);
  return text;
}

bool IsInstallerName(std::string_view name) {
  return std::find(InstallerFileNames.begin(), InstallerFileNames.end(), name) !=
         InstallerFileNames.end();
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : ", ") + Printable(name);
  return text;
}

// The first earlier file record of the same name, or k itself.
std::size_t FirstOfName(const PacketDirectory& dir, std::size_t k) {
  for (std::size_t j = 0; j < k; ++j) {
    // An earlier record whose length is above the capacity is passed over, since it has no usable
    // name to compare.
    if (dir.Entries[j].NameLength <= PacketNameCapacity &&
        EntryName(dir.Entries[j]) == EntryName(dir.Entries[k])) {
      return j;
    }
  }
  return k;
}

std::size_t FileRecords(const PacketDirectory& dir) {
  std::size_t n = 0;
  // A zero name length ends the list. A directory with no such record ends at Count instead, so
  // both tests are needed, the bound first.
  while (n < dir.Count && dir.Entries[n].NameLength != 0)
    ++n;
  return n;
}

}  // namespace

bool ValidPacketName(std::string_view name) {
  // The split is at the first dot: "A.B.C" gives the extension "B.C", which fails on its dot.
  // Without a dot, find returns npos and the base is the whole name.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  // The dot itself is tested so that "ZEV." is refused while "ZEV" passes; both have an empty
  // extension.
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  return std::all_of(base.begin(), base.end(), NameCharacter) &&
         std::all_of(extension.begin(), extension.end(), NameCharacter);
}

// The tests run from the most particular reason to the general 8.3 rule, so the first that fits is
// the one reported.
std::string PacketNameFault(std::string_view name) {
  if (ValidPacketName(name)) return "";
  if (name.empty()) return "the name is empty";
  if (name.find_first_of("\\/:") != std::string_view::npos) {
    return "a packet name is a file name alone, without a directory or drive";
  }
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The case is blamed only if raising it is enough: "zev.exe" gets this message, but
  // "longfilename.exe" is still too long in upper case and gets the general one.
  if (upper != name && ValidPacketName(upper)) {
    return "lower case; the installer asks for its files in upper case";
  }
  return "names are 8.3 (1 to 8 characters, optionally a dot and 1 to 3 more) of upper-case "
         "letters, digits and !#$%&'()-@^_`{}~";
}

bool ValidPacketStamp(std::uint32_t stamp) {
  const DosDateTime when = UnpackDosStamp(stamp);
  std::uint32_t again = 0;
  // The fields must pack again into the very same bits. This has to come before the table lookup,
  // because Month is used as an index into Days.
  if (!PackDosStamp(when, again) || again != stamp) return false;
  static constexpr int Days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = when.Year % 4 == 0 && (when.Year % 100 != 0 || when.Year % 400 == 0);
  // February counts 29 days in the table and the leap test then decides on the 29th: it passes in
  // 2000 but not in 2100, which divides by 100 and not by 400.
  return when.Day <= Days[when.Month - 1] && (when.Month != 2 || when.Day <= 28 || leap);
}

// Names are compared exactly, case included. An unread name given twice is listed once; an
// installer name given twice is no fault here, and PacketProblems reports it.
FileSetFaults CheckFileSet(const std::vector<std::string>& names) {
  FileSetFaults faults;
  for (const std::string_view wanted : InstallerFileNames) {
    if (std::find(names.begin(), names.end(), wanted) == names.end()) {
      faults.Missing.emplace_back(wanted);
    }
  }
  for (const std::string& name : names) {
    if (!IsInstallerName(name) &&
        std::find(faults.Unread.begin(), faults.Unread.end(), name) == faults.Unread.end()) {
      faults.Unread.push_back(name);
    }
  }
  return faults;
}

std::vector<std::string> FileSetMessages(const FileSetFaults& faults) {
  std::vector<std::string> lines;
  if (!faults.Missing.empty()) {
    lines.push_back("missing " + Joined(faults.Missing) +
                    ": the installer reads them and would report \"no such file in packet!\"");
  }
  if (!faults.Unread.empty()) {
    lines.push_back("never read by the installer: " + Joined(faults.Unread) + " (it takes only " +
                    Joined({InstallerFileNames.begin(), InstallerFileNames.end()}) + ")");
  }
  return lines;
}

PacketDirectory ReadPacketDirectoryOf(int fd, std::uint64_t fileSize, std::uint32_t offset,
                                      std::string& error) {
  PacketDirectory dir;
  // A directory cut short is told through CutShort, while error is set only when a read fails.
  // Callers have to look at both.
  BeginPacketDirectory(dir, offset);
  // Without this test the subtraction below would wrap round. An offset equal to the file size
  // passes and yields zero bytes to read.
  if (offset > fileSize) {
    dir.CutShort = true;
    return dir;
  }
  std::uint8_t bytes[MaxPacketEntries * PacketEntryBytes];
  const auto wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, fileSize - offset));
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n = pread(fd, bytes + got, wanted - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes before wanted is reached means the file is now smaller than the fileSize given;
    // errno says nothing in that case.
    if (n <= 0) {
      error = std::string("cannot read the packet directory: ") +
              (n < 0 ? std::strerror(errno) : "the file got shorter");
      return dir;
    }
    got += static_cast<std::size_t>(n);
  }
  const std::span<const std::uint8_t> all(bytes, got);
  // The loop has no bound of its own and ends when TakePacketRecord returns false. The last piece
  // may be shorter than a record, or empty once at reaches got; clamping at keeps subspan within
  // the bytes read.
  for (std::size_t at = 0;; at += PacketEntryBytes) {
    const std::size_t take = std::min(PacketEntryBytes, got - std::min(at, got));
    if (!TakePacketRecord(dir, all.subspan(std::min(at, got), take))) break;
  }
  return dir;
}

std::vector<std::string> PacketFileNames(const PacketDirectory& dir) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < FileRecords(dir); ++k)
    names.emplace_back(EntryName(dir.Entries[k]));
  return names;
}

std::vector<std::string> PacketProblems(const PacketDirectory& dir, std::uint64_t fileSize) {
  std::vector<std::string> problems;
  if (dir.CutShort) {
    problems.push_back("the directory is cut short by the end of the file after " +
                       std::to_string(dir.Count) + " complete records");
  }
  for (std::size_t k = 0; k < FileRecords(dir); ++k) {
    const PacketEntry& entry = dir.Entries[k];
    const std::string label = RecordLabel(k, entry);
    switch (CheckEntry(entry, dir.DataStart, fileSize)) {
      case EntryDamage::None:
        break;
      case EntryDamage::NameTooLong:
        problems.push_back(label + ": name length " + std::to_string(entry.NameLength) +
                           " is above 12");
        continue;  // no name to hold to the rules
      case EntryDamage::NegativeOffset:
        problems.push_back(label + ": offset " + std::to_string(entry.Offset) + " is negative");
        break;
      case EntryDamage::NegativeSize:
        problems.push_back(label + ": size " + std::to_string(entry.Size) + " is negative");
        break;
      case EntryDamage::PastEnd:
        // A directory cut short has no data behind it: that is said once, above.
        if (dir.CutShort) break;
        problems.push_back(label + ": contents end at byte " +
                           std::to_string(std::int64_t{dir.DataStart} + entry.Offset + entry.Size) +
                           ", past the end of the file at " + std::to_string(fileSize));
        break;
    }
    const std::string fault = PacketNameFault(EntryName(entry));
    if (!fault.empty()) problems.push_back(label + ": bad name: " + fault);
    const std::size_t first = FirstOfName(dir, k);
    if (first != k) {
      problems.push_back(label + ": the name of record " + std::to_string(first + 1) +
                         " again; the installer takes record " + std::to_string(first + 1) +
                         " only");
    }
    if (!ValidPacketStamp(entry.Stamp)) {
      problems.push_back(label + ": the date and time " + DateText(entry.Stamp) +
                         " are no date from 1980 to 2107 and time of day");
    }
  }
  return problems;
}

// Uses the same CheckEntry as PacketProblems, so the two agree on what damage is; bad names,
// repeats and dates leave this false.
bool PacketDamaged(const PacketDirectory& dir, std::uint64_t fileSize) {
  if (dir.CutShort) return true;
  for (std::size_t k = 0; k < FileRecords(dir); ++k) {
    if (CheckEntry(dir.Entries[k], dir.DataStart, fileSize) != EntryDamage::None) return true;
  }
  return false;
}

std::string FormatPacketListing(const PacketDirectory& dir) {
  // The spacing matches the row format below: Offset ends at column 12 + 1 + 8 = 21 and Size 11
  // columns later.
  std::string table = "Name           Offset       Size  Date        Time\n";
  char line[96];
  for (std::size_t k = 0; k < FileRecords(dir); ++k) {
    const PacketEntry& entry = dir.Entries[k];
    std::snprintf(line, sizeof line, "%-12s %8ld %10ld  %s", Printable(EntryName(entry)).c_str(),
                  static_cast<long>(entry.Offset), static_cast<long>(entry.Size),
                  DateText(entry.Stamp).c_str());
    table += line;
    const std::size_t first = FirstOfName(dir, k);
    // A repeated name is marked as such even if the installer knows it, since only the first
    // record of a name is taken.
    if (first != k) {
      table += "  never read: record " + std::to_string(first + 1) + " has this name";
    } else if (!IsInstallerName(EntryName(entry))) {
      table += "  never read by the installer";
    }
    table += '\n';
  }
  const FileSetFaults faults = CheckFileSet(PacketFileNames(dir));
  if (!faults.Missing.empty()) {
    table += "Missing: " + Joined(faults.Missing) +
             " (the installer reads them and would report \"no such file in packet!\")\n";
  }
  return table;
}

// Reading the directory at MyExeSize. Apart from the rest of the directory code, so that
// programs which only look entries up need no packet offset.
#include "installer/main_sequence.h"
#include "packet/my_exe_size.h"
#include "packet/packet_directory.h"
#include "platform/dos/dos_files.h"

void ReadPacketDirectory() {
  BeginPacketDirectory(PacketDir, MyExeSize);
  if (Failed(DosSeek(InstallerFile, MyExeSize))) {
    PacketDir.CutShort = true;
    return;
  }
  PacketRecordBytes record{};
  for (;;) {
    std::uint32_t got = 0;
    // A failed read delivers nothing, which leaves the directory cut short at this record.
    if (Failed(DosRead(InstallerFile, record.data(), PacketEntryBytes, got))) got = 0;
    if (!TakePacketRecord(PacketDir, std::span<const std::uint8_t>(record.data(), got))) break;
  }
}

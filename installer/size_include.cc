// The build-size mode: the installer writes its own size as the declaration that the second
// link of the build compiles in, so the packet offset matches the executable exactly.
#include <cstdint>
#include <string>

#include "installer/run_frame.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_scratch.h"
#include "platform/dos/environment.h"
#include "platform/dos/program_exit.h"
#include "platform/dos/text_file.h"
#include "platform/pc/host_hooks.h"

void WriteSizeInclude() {
  // The build compiles C++, so the declaration is C++ and the file a C++ header; written whole
  // or not at all, like every file of the installer's.
  ScratchFile output;
  DosDir here;
  const bool created =
      !Failed(DosHoldDir(".", false, here)) && !Failed(DosCreateScratch(here, "KQ-size.h", output));
  DosReleaseDir(here);

  FindResult found;
  const std::uint32_t size = Failed(DosFindFirst(ParamStr(0), 0x3F, found)) ? 0 : found.Size;
  const std::string digits = std::to_string(size);

  if (created) {
    TextFile text;
    TextAttach(text, output.Handle);
    if (Failed(TextWriteLine(text, "const std::uint32_t MyExeSize = " + digits + ";"))) {
      DosDropScratch(output);
    } else {
      DosCommitScratch(output);
    }
  }
  // The build reads this on a host terminal or a pipe, where a line ends in a line feed.
  WriteStandardOutput(("MyExeSize = " + digits + "\n").c_str());
  EndProgram(0);
}

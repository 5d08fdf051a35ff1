#include "installer/main_sequence.h"

#include <string>

#include "console/key_codes.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/run_frame.h"
#include "installer/target_dir.h"
#include "packet/packet_directory.h"
#include "packet/packet_writer.h"
#include "platform/dos/dos_scratch.h"
#include "platform/dos/program_file.h"
#include "screen/direct_video.h"
#include "screen/line_editor.h"
#include "screen/marquee.h"
#include "screen/title.h"
#include "screen/windows.h"
#include "transaction/board_change.h"
#include "upgrade/control_merge.h"

DosHandle InstallerFile = NoHandle;

namespace {

constexpr std::size_t PromptWidth = 70;

// One report row: pieces in their attributes, with or without its line end.
struct Piece {
  const char* Text;
  std::uint8_t Attr;
};

template <std::size_t N>
void ReportRow(const Piece (&pieces)[N], bool lineEnd = true) {
  for (const Piece& piece : pieces)
    PacedWrite(piece.Text, piece.Attr);
  if (lineEnd) PacedNewLine();
}

void NewLines(int count) {
  for (int i = 0; i < count; ++i)
    PacedNewLine();
}

void Greeting() {
  const std::string message =
      " Hello, " + SysOpName + "! Now I want begin installation of the ZEV ";
  const std::uint8_t answer = ButtonDialog(" Let's go? ", message, " And what do YOU want? ",
                                           " Begin  Abort ", 16, AlertScheme);
  if (answer != 1) Shutdown();
}

void DestinationPrompt() {
  for (;;) {
    while (TargetDir.size() < PromptWidth)
      TargetDir.Append(' ');
    for (;;) {
      MessageBox(" Ok! ", "Install ZEV into", TargetDir, "", "", 15, false, PromptScheme);
      KeyCode = 0;
      EditLine(2, 2, PromptWidth, TargetDir);
      CloseWindow();
      ConfirmAbort();
      if (KeyCode != 0) break;  // Enter; Esc without abort shows the box again unfilled
    }
    if (PrepareTarget(TargetDir)) return;
  }
}

// The separator of row 23 loses its shell label once a destination is accepted.
void ReLayout() {
  const int row = CursorRow();
  SetWindow(1, 1, 80, 25);
  FastFill(1, 23, 80, '\xC4', HighlightAttr);
  SetWindow(2, 14, 79, 22);
  MoveCursor(1, row);
}

// Read only: the installer never writes itself, and a read-only or shared copy installs too.
// The file of that name must be the running program itself, or a renamed installer would
// install the package of whatever ZEV210.EXE lies beside it.
bool OpenInstallerFile() {
  if (DosOpen("ZEV210.EXE", DosAccess::Read, InstallerFile) != DosError::None) return false;
  if (IsProgramFile(InstallerFile)) return true;
  DosClose(InstallerFile);
  InstallerFile = NoHandle;
  return false;
}

void Announce() {
  PacedWrite(UpgradeFlag ? "Seems like you're already using ZEV. Let's upgrade this stuff!"
                         : "I guess you do it first time. Let's install it full!",
             ReportAttr);
  PacedNewLine();
}

// A held file that has not taken its name when the run ends early (Abort, a stop from outside)
// goes with it: the next run is a full installation again and finds nothing left.
struct HeldFileDrop {
  explicit HeldFileDrop(ScratchFile& file) : File(file) {}
  HeldFileDrop(const HeldFileDrop&) = delete;
  HeldFileDrop& operator=(const HeldFileDrop&) = delete;
  ~HeldFileDrop() {
    if (File.Handle != NoHandle) DosDropScratch(File);
  }
  ScratchFile& File;
};

void WriteFileSet() {
  // An upgrade a stopped run began is finished before anything else; one that cannot be is
  // left as it stands, the control file and the footers with it.
  const bool leftFinished = FinishLeftChange();
  // What a stopped run left under scratch names is of no use to anyone, unless a record that
  // stays names it.
  if (leftFinished) DosRemoveLeftScratch(HeldTargetDir, "EXAMPLE");
  InstallExamples();
  // A ZEV.CTL makes the next run an upgrade, which writes no templates: a full installation's
  // takes its name only after the rest of the set, so a stopped one is a full one next time.
  ScratchFile control;
  const HeldFileDrop drop(control);
  WriteFromPacket("ZEV.EXE");
  // The templates are written by a full installation alone: without every one of them it
  // is one again next time. The other files every run writes anew.
  bool templates = true;
  if (UpgradeFlag) {
    if (leftFinished) UpgradeControlFile();
  } else {
    WriteFromPacketHeld("ZEV.CTL", control);
    for (const char* name : {"TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV"}) {
      templates = WriteFromPacket(name) && templates;
    }
  }
  for (const char* name : {"CONVERT.EXE", "NEWS.ZEV", "README.ZEV"})
    WriteFromPacket(name);
  // The set's names on the disk before the name that says it is complete, and that one after.
  // A flush that fails leaves them unsure: then the installation is not called complete.
  const bool flushed = !Failed(DosFlushDirectory(HeldTargetDir, "EXAMPLE")) &&
                       !Failed(DosFlushDirectory(HeldTargetDir));
  if (!templates) {
    DropHeldFile(control, "not all files written! run me again.");
  } else if (!flushed) {
    DropHeldFile(control, "flush error! run me again.");
  }
  if (control.Handle != NoHandle) {
    CommitHeldFile(control);
    DosFlushDirectory(HeldTargetDir);
  }
}

void ClosingReport() {
  PacedNewLine();
  ReportRow({{"Ok! Installation complete.", ReportAttr}});
  if (UpgradeFlag) {
    ReportRow({{"You may now read ", ReportAttr},
               {"NEWS.ZEV", HighlightAttr},
               {" for determine what's changed", ReportAttr}});
    ReportRow({{"And then you may run ", ReportAttr},
               {"ZEV.EXE", HighlightAttr},
               {" for look at that and look for new bugs! ;-)", ReportAttr}});
    // This row has no line end of its own; the three that follow give two empty lines.
    ReportRow({{"However, I hope there are less bugs than in previous version.", ReportAttr}},
              false);
    NewLines(3);
  } else {
    ReportRow({{"You may now read ", ReportAttr},
               {"README.ZEV", HighlightAttr},
               {" as first intro.", ReportAttr}});
    ReportRow({{"Then you must edit the file ", ReportAttr},
               {"ZEV.CTL", HighlightAttr},
               {" to set ZEV up to your system.", ReportAttr}});
    ReportRow({{"And then you may run ", ReportAttr},
               {"ZEV.EXE", HighlightAttr},
               {" and use this beautiful program! ;-)", ReportAttr}});
    NewLines(3);
  }
  ReportRow({{"Good (g)Luck! I hope you'll like my ZEV.", ReportAttr}});
  ReportRow({{"Sincerelly yours, ", ReportAttr}, {"Quen Ostravelle", HighlightAttr}}, false);
}

void WrongNameMessage() {
  PacedWrite("Hmmm... I guess my name must be ZEV210.EXE! It's not fair to rename me!", ReportAttr);
  PacedNewLine();
}

void FinalWait() {
  PacedNewLine();
  PacedWrite("Press ENTER to exit to DOS", ReportAttr);
  WaitForKey();
}

}  // namespace

void AnnouncePacketCheck() {
  PacedWrite("Checking packet - ", ReportAttr);
  Pause(1000);
  PacedWrite("Sorry, no check ;)", ReportAttr);
  PacedNewLine();
}

void RunInstaller() {
  StopReportRecord();
  StartConsole();
  StartUp();
  UpgradeFlag = false;
  PlayTitle();
  HookMarquee();
  AnnouncePacketCheck();
  DetectTarget();
  Greeting();
  // The report from the destination on stays on the terminal's normal screen once the run has
  // ended, the destination named first.
  StartReportRecord();
  DestinationPrompt();
  NameReportDestination(std::string("Install ZEV into ") + std::string(TargetDir.View()));
  ReLayout();
  if (OpenInstallerFile()) {
    ReadPacketDirectory();
    Announce();
    WriteFileSet();
    ClosingReport();
  } else {
    WrongNameMessage();
  }
  FinalWait();
  Shutdown();
}

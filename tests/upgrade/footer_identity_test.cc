// One footer under two spellings: the DOS names allow many for one file (letter case, ".",
// "..", the destination's whole path, a drive, a link to the destination, a second name of
// the file itself). The join compares what the names lead to, not how they are spelt: one file
// is never joined with itself, so the operator's only footer is never deleted, and a source
// the report says is kept is there afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/footer_merge.h"

namespace fs = std::filesystem;

namespace {

const std::string Separator = std::string(FooterSeparator) + "\r\n";

class FooterIdentity : public UpgradeFixture {
 protected:
  // The ways to write dir\name that the DOS names allow, the destination being the current
  // directory as when the operator starts the installer in it.
  std::vector<std::string> Spellings(const std::string& name) const {
    const std::string host = Scratch.Path;
    std::string dos = host;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    std::vector<std::string> all = {name,
                                    lower,
                                    ".\\" + name,
                                    "./" + lower,
                                    ".\\.\\" + name,
                                    "..\\" + fs::path(host).filename().string() + "\\" + name,
                                    host + "/" + name,
                                    "C:" + host + "/" + name,
                                    "C:" + name,
                                    "SUB\\..\\" + name,
                                    "SELF\\" + name};
    for (const std::string& form : {dos + "\\" + name, "C:" + dos + "\\" + name}) {
      if (form.size() <= 79) all.push_back(form);  // DOS's own limit for a name in its form
    }
    return all;
  }
  void MakeWays() const {
    mkdir(HostName("SUB").c_str(), 0777);
    symlink(Scratch.Path.c_str(), HostName("SELF").c_str());
  }
};

TEST_F(FooterIdentity, OneFooterUnderTwoSpellingsIsNeverJoinedWithItself) {
  MakeWays();
  const std::string text = "the operator's only footer\r\n";
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& other : Spellings("FOOT.ZEV")) {
    pairs.emplace_back("FOOT.ZEV", other);
    pairs.emplace_back(other, "FOOT.ZEV");
  }
  // A second name of the file, and a link to it.
  pairs.emplace_back("FOOT.ZEV", "TWIN.ZEV");
  pairs.emplace_back("TWIN.ZEV", "FOOT.ZEV");
  pairs.emplace_back("LINK.ZEV", "FOOT.ZEV");
  pairs.emplace_back("FOOT.ZEV", "LINK.ZEV");
  for (const auto& [all, fresh] : pairs) {
    SCOPED_TRACE("FOOTALL \"" + all + "\", FOOTNEW \"" + fresh + "\"");
    StartMachine();
    for (const char* name : {"FOOT.ZEV", "TWIN.ZEV", "LINK.ZEV"})
      unlink(HostName(name).c_str());
    Put("FOOT.ZEV", text);
    ASSERT_EQ(link(HostName("FOOT.ZEV").c_str(), HostName("TWIN.ZEV").c_str()), 0);
    ASSERT_EQ(symlink("FOOT.ZEV", HostName("LINK.ZEV").c_str()), 0);

    EXPECT_EQ(JoinFooters(all, fresh),
              "Copying FOOTALL+FOOTNEW into FOOT - same file! leaving all as is.");
    EXPECT_EQ(Get("FOOT.ZEV"), text);
    EXPECT_EQ(Get("TWIN.ZEV"), text);
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
  }
}

// Two files, each under an odd spelling of the destination: joined, and each deleted exactly
// when the report does not name it as kept.
TEST_F(FooterIdentity, TwoFootersUnderAnySpellingAreJoinedAndTheReportSaysWhatStays) {
  MakeWays();
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::vector<std::string> alls = Spellings("FOOTALL.ZEV");
  const std::vector<std::string> news = Spellings("FOOTNEW.ZEV");
  for (std::size_t i = 0; i < alls.size(); ++i)
    pairs.emplace_back(alls[i], news[(i + 3) % news.size()]);
  for (const auto& [all, fresh] : pairs) {
    SCOPED_TRACE("FOOTALL \"" + all + "\", FOOTNEW \"" + fresh + "\"");
    StartMachine();
    unlink(HostName("FOOT.ZEV").c_str());
    Put("FOOTALL.ZEV", "all\r\n");
    Put("FOOTNEW.ZEV", "new\r\n");

    const std::string row = JoinFooters(all, fresh);

    EXPECT_EQ(row.rfind("Copying FOOTALL+FOOTNEW into FOOT - Ok", 0), 0u) << row;
    EXPECT_EQ(Get("FOOT.ZEV"), "all\r\n" + Separator + "new\r\n");
    const bool allKept = row.find(" " + all + " kept") != std::string::npos ||
                         row.find("both kept") != std::string::npos;
    const bool newKept = row.find(" " + fresh + " kept") != std::string::npos ||
                         row.find("both kept") != std::string::npos;
    EXPECT_EQ(Exists("FOOTALL.ZEV"), allKept) << row;
    EXPECT_EQ(Exists("FOOTNEW.ZEV"), newKept) << row;
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
  }
}

}  // namespace

#include "installer/relative_form.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RelativeForm, GoesUpToWhatBothShareAndDownThePathAsWritten) {
  struct Case {
    std::string Path, From, Relative;
  };
  const Case cases[] = {
      {"/bbs/ra/ZEV", "/bbs/ra", "ZEV"},
      {"/bbs/ra", "/bbs/ra", "."},
      {"/bbs/ra/", "/bbs/ra", "."},
      {"/bbs/ZEV", "/bbs/ra/work", "../../ZEV"},
      {"/", "/bbs/ra", "../.."},
      {"/bbs", "/", "bbs"},
      {"C:\\bbs\\ra\\ZEV", "/bbs", "ra/ZEV"},
      {"/bbs//ra\\ZEV", "/bbs/ra", "ZEV"},
      {"/BBS/ZEV", "/bbs", "../BBS/ZEV"},  // letter case is the host's to resolve
      {"/bbs/./ZEV", "/bbs/ra", ".././ZEV"},
      {"/bbs/../ZEV", "/bbs/ra", "../../ZEV"},
      // Not absolute, or no current directory to start from: no other form.
      {"bbs/ZEV", "/bbs", ""},
      {"C:ZEV", "/bbs", ""},
      {"/bbs/ZEV", "", ""},
      {"", "/bbs", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path + " from " + c.From);
    EXPECT_EQ(RelativeForm(c.Path, c.From), c.Relative);
  }
}

}  // namespace

#pragma once
// The key table of a terminal type from its terminfo entry and its name, as the terminal layer
// builds it for the terminal it opens.
#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include "platform/host/terminal_keys.h"

inline KeyTable KeyTableFor(const char* type) {
  const int nowhere = open("/dev/null", O_WRONLY);
  TERMINAL* previous = cur_term;
  int error = 0;
  const bool found = setupterm(type, nowhere, &error) == OK;
  close(nowhere);
  if (!found) {
    ADD_FAILURE() << "no terminfo entry for " << type;
    return {};
  }
  const CapabilityLookup lookup = [](const char* name) -> const char* { return tigetstr(name); };
  const KeyTable table = BuildKeyTable(lookup, KindOfTerminal(type, lookup));
  TERMINAL* used = set_curterm(previous);
  del_curterm(used);
  return table;
}

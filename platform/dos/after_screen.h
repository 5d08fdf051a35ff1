#pragma once
// Lines a program leaves for the shell, to be shown once its own screen is gone, as a DOS
// program writes to standard output after giving the screen back. In a terminal the host
// writes them on its normal screen as it gives the terminal back; the text is code page 866.
#include <string>
#include <string_view>
#include <vector>

void DosLeaveLine(std::string_view line);
// The lines left so far, in order; they are then no longer kept.
std::vector<std::string> DosTakeLeftLines();

#pragma once
// The two pieces of PC hardware the snow-avoiding video path touches: the CGA status port and
// the interrupt flag. No display here is a CGA, so only tests drive this path.
#include <cstdint>

inline constexpr std::uint16_t CgaStatusPort = 0x3DA;

// Reads a port. The status port reads 09h (retrace) unless a test installs a stand-in.
std::uint8_t PortIn(std::uint16_t port);
extern std::uint8_t (*StatusPortStandIn)();  // null: the built-in reading

// Disabling interrupts keeps the timer tick from running until they are enabled again.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsDisabled();

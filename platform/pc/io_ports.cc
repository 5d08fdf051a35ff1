#include "platform/pc/io_ports.h"

std::uint8_t (*StatusPortStandIn)() = nullptr;

std::uint8_t PortIn(std::uint16_t port) {
  if (port != CgaStatusPort) return 0xFF;
  if (StatusPortStandIn) return StatusPortStandIn();
  // No CGA here: alternate the retrace bit so that a wait for either edge always ends.
  static std::uint8_t status = 0;
  status ^= 0x09;
  return status;
}

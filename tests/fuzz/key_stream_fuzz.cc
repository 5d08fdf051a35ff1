// Arbitrary bytes from a terminal: decoding them as they come, cut into reads anywhere, gives
// the same keys as decoding them at once, and once the terminal is quiet nothing is held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/host/key_stream.h"
#include "platform/host/terminal_keys.h"

namespace {

const KeyTable& Table() {
  static const KeyTable table = BuildKeyTable(nullptr);  // the usual forms, no terminfo
  return table;
}

std::deque<std::uint16_t> Decode(const std::string& bytes, std::size_t readSize, bool asked) {
  KeyStream stream;
  if (asked) AskedTerminal(stream);
  std::deque<std::uint16_t> keys;
  for (std::size_t at = 0; at < bytes.size(); at += readSize) {
    stream.Bytes.append(bytes, at, readSize);
    DecodeKeyStream(stream, Table(), false, keys);
    if (stream.Start > stream.Bytes.size()) abort();
  }
  DecodeKeyStream(stream, Table(), true, keys);
  if (HeldInStream(stream) != KeyStreamHold::Nothing) abort();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t readSize = 1 + data[0] % 16;
  const bool asked = (data[0] & 0x80) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (Decode(bytes, bytes.size() + 1, asked) != Decode(bytes, readSize, asked)) abort();
  return 0;
}

// Decoding a paste of 4 KiB into PC keys with xterm's key table: plain text in one read, text
// with Cyrillic letters and escape sequences in one read, and the same arriving in 64-byte
// reads as from a slow link (each read decoded as it comes, the sequences cut anywhere); and a
// control string that never ends, ESC ] and 8 MiB, in the terminal layer's 4096-byte reads
// (held bytes and the time it takes: once each byte, in a buffer that stays small).
//
//   build/bench/key_decode_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/host/key_stream.h"
#include "platform/host/terminal_keys.h"

namespace {

constexpr std::size_t PasteBytes = 4096;

const KeyTable& Xterm() {
  static const KeyTable table = [] {
    const int nowhere = open("/dev/null", O_WRONLY);
    int error = 0;
    if (setupterm("xterm-256color", nowhere, &error) != OK) {
      std::fputs("no terminfo entry for xterm-256color\n", stderr);
      std::exit(1);
    }
    close(nowhere);
    return BuildKeyTable([](const char* name) -> const char* { return tigetstr(name); });
  }();
  return table;
}

std::string PlainText() {
  const std::string line = "C:\\BBS\\ZEV\\EXAMPLE\\QX-ZEV.CTL NewDays 14 LEVEL 5 guest\r";
  std::string text;
  while (text.size() < PasteBytes)
    text += line;
  text.resize(PasteBytes);
  return text;
}

std::string MixedText() {
  const std::string piece =
      "Zev \xD0\x94\xD0\xB0 \x1bOA\x1b[1;5D\x1bOp\x1bOq\x1b[3~ files\r";  // Up, Ctrl-Left, keypad
  std::string text;
  while (text.size() + piece.size() <= PasteBytes)
    text += piece;
  text.append(PasteBytes - text.size(), 'x');
  return text;
}

void Decode(benchmark::State& state, const std::string& paste, std::size_t readSize) {
  const KeyTable& table = Xterm();
  std::size_t keys = 0;
  for (auto _ : state) {
    KeyStream stream;
    std::deque<std::uint16_t> decoded;
    for (std::size_t at = 0; at < paste.size(); at += readSize) {
      stream.Bytes.append(paste, at, readSize);
      DecodeKeyStream(stream, table, false, decoded);
    }
    DecodeKeyStream(stream, table, true, decoded);
    keys = decoded.size();
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * paste.size()));
  state.counters["keys"] = static_cast<double>(keys);
  state.counters["per_key"] =
      benchmark::Counter(static_cast<double>(state.iterations() * keys),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainPaste(benchmark::State& state) {
  Decode(state, PlainText(), PasteBytes);
}
void BM_MixedPaste(benchmark::State& state) {
  Decode(state, MixedText(), PasteBytes);
}
void BM_MixedPasteIn64ByteReads(benchmark::State& state) {
  Decode(state, MixedText(), 64);
}

// ESC ] and 8 MiB without an end, then a key: the key arrives, and the stream never holds more
// than LongestSequence and one read.
void BM_UnterminatedControlString(benchmark::State& state) {
  const KeyTable& table = Xterm();
  constexpr std::size_t ReadSize = 4096;
  const std::string string = "\x1b]" + std::string(8 << 20, 'x');
  std::size_t held = 0;
  std::size_t keys = 0;
  for (auto _ : state) {
    KeyStream stream;
    std::deque<std::uint16_t> decoded;
    for (std::size_t at = 0; at < string.size(); at += ReadSize) {
      stream.Bytes.append(string, at, ReadSize);
      DecodeKeyStream(stream, table, false, decoded);
      held = std::max(held, stream.Bytes.size());
    }
    stream.Bytes +=
        "\x07"
        "a";
    DecodeKeyStream(stream, table, false, decoded);
    keys = decoded.size();
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * string.size()));
  state.counters["most_held"] = static_cast<double>(held);
  state.counters["keys"] = static_cast<double>(keys);
}

BENCHMARK(BM_PlainPaste);
BENCHMARK(BM_MixedPaste);
BENCHMARK(BM_MixedPasteIn64ByteReads);
BENCHMARK(BM_UnterminatedControlString)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

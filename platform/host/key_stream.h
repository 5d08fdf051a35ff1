#pragma once
// The bytes a terminal sends, taken apart into keys: characters (UTF-8 or the locale's),
// escape sequences looked up whole in the terminal's key table, Alt as Esc before a key, and
// the terminal's answers to our questions, which are never keys. An escape sequence the table
// does not know is dropped whole, so that none of its bytes reads as a key of its own.
#include <cstdint>
#include <deque>
#include <string>

#include "platform/host/terminal_keys.h"

// A held escape sequence longer than this is no real one: it is dropped whole, its start at
// once and the rest as it comes, so the bytes held never grow past it and each is looked at once.
inline constexpr std::size_t LongestSequence = 1024;

// What is being dropped of a sequence that grew too long.
enum class KeyStreamDrop : std::uint8_t { Nothing, Control, String };

struct KeyStream {
  std::string Bytes;      // read from the terminal, not yet decoded
  std::size_t Start = 0;  // the first byte of Bytes not decoded yet
  bool Utf8 = true;       // otherwise characters go through the locale's multibyte decoding
  KeyStreamDrop Dropping = KeyStreamDrop::Nothing;

  // Questions put to the terminal; each is followed by a device-attributes request, so each
  // ends with that answer, which no key can look like. While one is open, a cursor position
  // report (ESC [ row ; column R, which could also be a modified F3) is taken as an answer.
  unsigned QuestionsAsked = 0;
  unsigned QuestionsAnswered = 0;
  // The cursor report that belongs to the last question asked, 1-based as the terminal counts.
  bool CursorReported = false;
  int CursorRow = 0;
  int CursorColumn = 0;
  // The terminal answered the version question as xterm does (DCS > | XTerm(...) ST), whatever
  // TERM says: its Alt sends the letter with the eighth bit unless it is asked otherwise.
  bool XtermAnswered = false;
};

// What the front of the stream holds back, waiting for the rest of a key.
enum class KeyStreamHold {
  Nothing,
  Escape,  // an Esc alone: the Esc key unless more comes
  // The start of an escape sequence (Esc and at least one byte, which can only be held when it
  // may begin a sequence, as ESC [ and ESC O do), of a multibyte character, or the rest of a
  // sequence being dropped.
  Sequence,
};
KeyStreamHold HeldInStream(const KeyStream& stream);

// Decodes every complete key at the front of the stream into keys, as BIOS words, and drops
// what is no key. quiet: the terminal has sent nothing for as long as what is held may wait;
// it is then decided as it stands (an Esc alone is the Esc key, Esc O alone is Alt-Shift-O, the
// start of a sequence is dropped).
void DecodeKeyStream(KeyStream& stream, const KeyTable& table, bool quiet,
                     std::deque<std::uint16_t>& keys);

// A question is written to the terminal: the answers of every question so far are awaited.
// Returns the question's number, for QuestionAnswered.
unsigned AskedTerminal(KeyStream& stream);
bool QuestionAnswered(const KeyStream& stream, unsigned question);

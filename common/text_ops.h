#pragma once
// The shared text helpers. A blank is the character 20h only.
#include <string>
#include <string_view>

#include "common/bounded_text.h"

// Every letter a to z becomes A to Z; all other bytes, those from 80h on included, stay.
std::string UpperCased(std::string_view text);

// Leading, then trailing blanks removed one by one while the text is longer than one
// character: a text of blanks only gives one blank, the empty text stays empty.
std::string Trimmed(std::string_view text);

// Replaces text by its Trimmed form, then returns the part before the first blank and leaves
// the rest, starting with that blank, in text; without a blank returns all and empties text.
std::string CutFirstWord(std::string& text);

template <std::size_t Capacity>
std::string CutFirstWord(BoundedText<Capacity>& text) {
  std::string work(text.View());
  std::string word = CutFirstWord(work);
  text = work;
  return word;
}

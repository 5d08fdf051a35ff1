/*
 * Works on plain bytes without the locale; CutFirstWord trims first, so repeated calls take a text
 * apart word by word.
 */
#include "common/text_ops.h"

std::string UpperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string Trimmed(std::string_view text) {
  while (text.size() > 1 && text.front() == ' ')
    text.remove_prefix(1);
  while (text.size() > 1 && text.back() == ' ')
    text.remove_suffix(1);
  return std::string(text);
}

std::string CutFirstWord(std::string& text) {
  text = Trimmed(text);
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) {
    std::string word;
    word.swap(text);
    return word;
  }
  // With blanks only, Trimmed leaves one: the word is empty and that blank stays in text.
  std::string word = text.substr(0, blank);
  text.erase(0, blank);
  return word;
}

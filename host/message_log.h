#pragma once
// The message log: the last 64 texts of the core's messages and errors,
// each "\n" stored as "\r\n".
#include <string>

class MessageLog {
 public:
  enum { kEntries = 64 };
  void Append(const char* text, bool add_newline);
  // All stored entries joined, oldest first, with "\r\n" shown as "\n".
  std::string Text() const;
  int count() const { return log_count_; }
  const std::string& Entry(int i) const { return entries_[i % kEntries]; }

 private:
  std::string entries_[kEntries];
  int log_count_ = 0;
};

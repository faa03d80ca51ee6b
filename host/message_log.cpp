/*
 * Keeps the texts in a ring of slots indexed by a running count, and joins the surviving ones on
 * request.
 */
#include "host/message_log.h"

void MessageLog::Append(const char* text, bool add_newline) {
  std::string stored;
  for (const char* p = text; *p; p++) {
    if (*p == '\n') stored += "\r\n";
    else stored += *p;
  }
  if (add_newline) stored += "\r\n";
  entries_[log_count_ % kEntries] = std::move(stored);
  log_count_++;
}

std::string MessageLog::Text() const {
  std::string out;
  // After 70 appends this is 6, so entries 6 to 69 are read: slots 6 to 63, then 0 to 5.
  int first = log_count_ > kEntries ? log_count_ - kEntries : 0;
  for (int i = first; i < log_count_; i++) {
    for (char c : entries_[i % kEntries])
      if (c != '\r') out += c;
  }
  return out;
}

// The progress line of a run on a terminal: "Checked 120 of 500 documents" on standard error,
// redrawn in place as documents are done and erased before any other output reaches the
// terminal, so that it leaves nothing behind.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/error.h"
#include "core/stream.h"

namespace kelvane::check {

class CountLine {
 public:
  // Draws on `fd` when it is a terminal (and TERM is not "dumb"); otherwise does nothing.
  explicit CountLine(int fd);
  ~CountLine() { Erase(); }
  CountLine(const CountLine&) = delete;
  CountLine& operator=(const CountLine&) = delete;

  // `done` of `found` so far (the walk may not be over).
  void Show(size_t done, size_t found);
  void Erase();

 private:
  int fd_ = -1;  // -1: not a terminal
  bool shown_ = false;
};

// Output that shares the terminal with a CountLine: a write erases the line first.
class BesideCountLine final : public OutputStream {
 public:
  BesideCountLine(OutputStream& out, CountLine& line) : out_(out), line_(line) {}
  Result<> Write(std::string_view data) override {
    line_.Erase();
    return out_.Write(data);
  }

 private:
  OutputStream& out_;
  CountLine& line_;
};

}  // namespace kelvane::check

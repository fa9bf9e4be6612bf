// A small command tree shaped like kelvane's, recording what its commands ran.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command/command.h"

namespace kelvane::command_test {
using namespace ::kelvane::command;  // NOLINT: the tests exercise the whole layer

struct TestTree {
  // Settings bound to flags.
  std::string token, unsafe, in, out_target, out_type;
  std::vector<std::string> params;
  bool capture = true, canonicalize = false;
  // What ran: "<command> <settings>", empty when nothing ran.
  std::string ran;

  std::unique_ptr<Command> root;

  TestTree();
};

}  // namespace kelvane::command_test

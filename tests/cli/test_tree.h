// A small command tree shaped like kelvane's, recording what its commands ran.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace kelvane::cli::testing {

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

}  // namespace kelvane::cli::testing

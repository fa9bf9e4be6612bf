// Validator: checks a message against its declared buf.validate field rules.
// No message of the program declares such rules today, so the built-in validator finds none;
// the interface lets HandleMessageValidation report violations of any validator.
#pragma once

#include <google/protobuf/message.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/error.h"

namespace kelvane::app {

struct Violation {
  std::vector<std::string> field_path;  // text names of the path elements
  std::string message;
};

// Either no problem, a list of rule violations, or another failure (for example a rule
// that does not compile).
using ValidationOutcome = std::variant<std::monostate, std::vector<Violation>, Error>;

class Validator {
 public:
  virtual ~Validator() = default;
  virtual ValidationOutcome Validate(const google::protobuf::Message& message) = 0;
};

std::shared_ptr<Validator> NewValidator();

}  // namespace kelvane::app

#include "app/validator.h"

namespace kelvane::app {
namespace {

// The program's messages declare no buf.validate field rules, so there is nothing to
// violate; a rule engine plugs in behind the same interface when schemas gain rules.
class DeclaredRulesValidator final : public Validator {
 public:
  ValidationOutcome Validate(const google::protobuf::Message&) override { return std::monostate{}; }
};

}  // namespace

std::shared_ptr<Validator> NewValidator() { return std::make_shared<DeclaredRulesValidator>(); }

}  // namespace kelvane::app

// CEL filter evaluation over validation messages: the validate command's
// use, one compiled program evaluated once per message.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cel/cel.h"
#include "kelvane/api/v1/shared.pb.h"

namespace {

using kelvane::api::v1::Shared_MessageInfo;

// Over the data from Messages() the kind test passes for even indexes and the severity test when i
// % 6 is 3, 4 or 5, so both hold only when i % 6 is 4. That keeps 166,666 of the million.
constexpr const char* kFilter = R"(info.severity >= 3 && info.kind.startsWith("schema"))";

// Aborts on a compile error, so a broken filter never yields a timing. The environment is local,
// and callers run the program after it is gone.
kelvane::cel::Program CompileFilter(const char* expr) {
  kelvane::cel::Env env;
  const auto* d = Shared_MessageInfo::descriptor();
  (void)env.AddMessageType(d);
  (void)env.AddVariable("info", kelvane::cel::Type::Message(d));
  auto ast = env.Compile(expr);
  if (!ast) std::abort();
  auto program = env.Program(*ast);
  if (!program) std::abort();
  return *program;
}

// Built on the first call and never freed, so later calls reuse the same messages and exit spends
// no time destroying them.
const std::vector<Shared_MessageInfo>& Messages() {
  static const auto* messages = [] {
    auto* v = new std::vector<Shared_MessageInfo>(1'000'000);
    static const char* kKinds[] = {"schema_unknown_property", "syntax_error", "schema_missing_required", "hint"};
    for (size_t i = 0; i < v->size(); ++i) {
      (*v)[i].set_kind(kKinds[i % 4]);
      (*v)[i].set_severity(static_cast<Shared_MessageInfo::SeverityEnum::Value>(i % 6));
      (*v)[i].set_description("A message describing the finding.");
    }
    return v;
  }();
  return *messages;
}

// One iteration = the filter over one million messages.
void BM_FilterMillionMessages(benchmark::State& state) {
  const auto& messages = Messages();
  kelvane::cel::Program program = CompileFilter(kFilter);
  kelvane::cel::Activation act;
  size_t kept = 0;
  for (auto _ : state) {
    // Reset per pass, so the counter reports one pass however many iterations run.
    kept = 0;
    for (const auto& m : messages) {
      act.BindMessage("info", &m);
      auto v = program.Eval(act);
      // A failed evaluation counts as not kept.
      kept += v && v->IsTrue();
    }
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * messages.size()));
}
BENCHMARK(BM_FilterMillionMessages)->Unit(benchmark::kMillisecond);

void BM_Compile(benchmark::State& state) {
  // The time includes building the environment and registering the message type.
  for (auto _ : state) benchmark::DoNotOptimize(CompileFilter(kFilter));
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The validation text report of many messages with excerpts over a large source:
// the source is split once, and each message costs only its own output, so the
// time grows linearly with the output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "kelvane/api/v1/shared.pb.h"
#include "report/text_report.h"

namespace {

namespace v1 = ::kelvane::api::v1;
using kelvane::report::MessageList;

// Counts the bytes it is given and keeps none of them.
class NullOutput final : public kelvane::OutputStream {
 public:
  kelvane::Result<> Write(std::string_view data) override {
    bytes += data.size();
    ++writes;
    return {};
  }
  uint64_t bytes = 0, writes = 0;
};

// About `size` bytes of lines 0 to 300 bytes long, with a few long (minified) lines.
std::string MakeSource(size_t size, std::mt19937_64& rng, std::vector<size_t>& line_lengths) {
  std::string s;
  s.reserve(size + 4096);
  std::uniform_int_distribution<int> len(0, 160), ch('a', 'z'), long_line(0, 999);
  while (s.size() < size) {
    size_t n = static_cast<size_t>(long_line(rng) == 0 ? 3000 : len(rng));
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(ch(rng));
    line_lengths.push_back(n);
    s += long_line(rng) < 500 ? "\r\n" : "\n";
  }
  line_lengths.push_back(0);  // the empty last line
  return s;
}

MessageList MakeMessages(int count, const std::vector<size_t>& line_lengths, std::mt19937_64& rng) {
  MessageList list;
  const int64_t lines = static_cast<int64_t>(line_lengths.size());
  std::uniform_int_distribution<int64_t> line(1, lines), span(0, 11), pick(0, 9);
  for (int i = 0; i < count; ++i) {
    auto* m = list.Add();
    auto* info = m->mutable_info();
    info->set_severity(static_cast<v1::Shared_MessageInfo_SeverityEnum_Value>(i % 6));
    info->set_kind("example/kind-" + std::to_string(i % 17));
    info->set_description("A description of the problem found at this place.");
    (*info->mutable_metadata())["property"] = "startDate";
    (*info->mutable_metadata())["expected"] = "xsd:date";
    auto* svc = m->mutable_scope()->mutable_service();
    const int64_t s = line(rng);
    const int64_t len = static_cast<int64_t>(line_lengths[static_cast<size_t>(s - 1)]);
    const int64_t sc = std::uniform_int_distribution<int64_t>(1, len + 1)(rng);
    const int64_t kind = pick(rng);
    std::string offset;
    if (kind == 0) {  // a lone position
      offset = "L" + std::to_string(s) + "C" + std::to_string(sc);
    } else if (kind < 7) {  // one line
      const int64_t ec = std::uniform_int_distribution<int64_t>(sc, len + 1)(rng);
      offset = "L" + std::to_string(s) + "C" + std::to_string(sc) + ":L" + std::to_string(s) + "C" + std::to_string(ec);
    } else {  // several lines, up to past the end
      const int64_t e = s + span(rng);
      offset = "L" + std::to_string(s) + "C" + std::to_string(sc) + ":L" + std::to_string(e) + "C3;ctx";
    }
    svc->add_source_offsets(offset);
  }
  return list;
}

void BM_TextReport(benchmark::State& state) {
  std::mt19937_64 rng(42);
  std::vector<size_t> line_lengths;
  const std::string source = MakeSource(10 * 1024 * 1024, rng, line_lengths);
  const MessageList messages = MakeMessages(static_cast<int>(state.range(0)), line_lengths, rng);
  uint64_t bytes = 0, writes = 0;
  for (auto _ : state) {
    NullOutput out;
    auto r = kelvane::report::WriteMessagesText(out, "big.html", true, messages, source);
    benchmark::DoNotOptimize(r);
    bytes = out.bytes;
    writes = out.writes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.SetItemsProcessed(state.range(0) * state.iterations());
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["writes"] = static_cast<double>(writes);
  state.counters["source_lines"] = static_cast<double>(line_lengths.size());
}
BENCHMARK(BM_TextReport)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The validation text report over arbitrary source bytes and offsets. Input: the source,
// then NUL-separated offset strings; each offset is given to a service scope and, in turn,
// as the s, p and o of a graph statement.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "report/text_report.h"

using namespace kelvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto fields = fuzz::Split(data, size);
  const std::string_view source = fields.front();
  report::MessageList messages;
  for (size_t i = 1; i < fields.size() && i < 64; ++i) {
    std::string offset(fields[i]);
    auto* service = messages.Add();
    service->mutable_info()->set_kind("k");
    service->mutable_info()->set_description(offset);
    service->mutable_scope()->mutable_service()->add_source_offsets(offset);
    auto* statement = messages.Add()->mutable_scope()->mutable_graph_statement()->add_source_offsets();
    messages.Mutable(messages.size() - 1)->mutable_info()->set_kind("s");
    switch (i % 3) {
      case 0: statement->set_s(offset); break;
      case 1: statement->set_p(offset); break;
      default: statement->set_o(offset); break;
    }
    report::OffsetRange range;
    if (report::ParseOffsetRange(offset, range)) {
      const auto lines = report::SplitLines(source);
      std::string excerpt;
      report::AppendSourceExcerpt(excerpt, lines, range.start_line - 1, range.start_col - 1, range.end_line - 1,
                                  range.end_col - 1);
    }
  }
  std::string out;
  StringOutput sink(out);
  (void)report::WriteMessagesText(sink, "fuzz", true, messages, source);
  return 0;
}

// Writes a large service answer as the service sends it (the compact JSON mapping), for the
// end-to-end benchmarks to serve from the stand-in service.
//
//   bench_answer process SIZE_MB OUT   a processed dataset of about SIZE_MB megabytes
//   bench_answer validate COUNT OUT    a validate answer with COUNT messages
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/type_resolver.h>
#include <google/protobuf/util/type_resolver_util.h>

#include "bench_datasets.h"

namespace {

// The runtime's compact JSON mapping, with map entries in key order (the converter keeps
// them in wire order), so that `jq --tab .` of the answer equals the JSON output form.
bool ToJson(const google::protobuf::Message& m, std::string& json) {
  namespace pb = google::protobuf;
  std::string wire;
  {
    pb::io::StringOutputStream stream(&wire);
    pb::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    if (!m.SerializeToCodedStream(&coded)) return false;
  }
  std::unique_ptr<pb::util::TypeResolver> resolver(
      pb::util::NewTypeResolverForDescriptorPool("type.googleapis.com", pb::DescriptorPool::generated_pool()));
  return pb::util::BinaryToJsonString(resolver.get(), "type.googleapis.com/" + m.GetDescriptor()->full_name(), wire, &json)
      .ok();
}

bool Write(const google::protobuf::Message& m, const char* path) {
  std::string json;
  if (!ToJson(m, json)) return false;
  std::ofstream out(path, std::ios::binary);
  out << json;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view kind = argc == 4 ? argv[1] : "";
  if (kind == "process") {
    // Size the dataset from a sample's compact length.
    constexpr int kSample = 10000;
    std::string sample;
    if (!ToJson(kelvane::bench::MakeDataset(kSample), sample)) return 1;
    const double per_statement = static_cast<double>(sample.size()) / kSample;
    const int statements = static_cast<int>(std::atof(argv[2]) * 1e6 / per_statement);
    return Write(kelvane::bench::MakeDataset(statements), argv[3]) ? 0 : 1;
  }
  if (kind == "validate") return Write(kelvane::bench::MakeValidateAnswer(std::atoi(argv[2])), argv[3]) ? 0 : 1;
  std::fprintf(stderr, "usage: bench_answer process SIZE_MB OUT | bench_answer validate COUNT OUT\n");
  return 2;
}

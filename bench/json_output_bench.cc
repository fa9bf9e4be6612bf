// The JSON output form on a large processed dataset, side by side with `jq --tab .`
// re-indenting the same JSON.
//
//   json_output_bench [--size-mb N] [--runs N] [--jq PATH] [--keep DIR]
//
// Builds a Document_Process_Response whose JSON output form is about N MB (default 100),
// then times, writing to files in a temporary folder:
//   form:     message -> JSON output form (the codec's encoder)
//   decode:   the compact text -> message, the codec's decoder and the runtime's parser
//   reindent: the re-indenter alone on the compact JSON mapping text
//   jq:       `jq --tab .` on that compact text
// and prints the times, the throughput and the jq/form ratio. It also reports whether
// the output equals jq's byte for byte (the data holds no characters that the form
// escapes and jq does not).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/util/json_util.h>

#include "core/stream.h"
#include "bench_datasets.h"
#include "kelvane/api/v1/document_process.pb.h"
#include "protojson/json_decode.h"
#include "protojson/json_output.h"
#include "protojson/json_reindent.h"

extern char** environ;

namespace {

namespace v1 = kelvane::api::v1;
using Clock = std::chrono::steady_clock;

// Counts bytes; used to size the dataset.
class CountingOutput final : public kelvane::OutputStream {
 public:
  kelvane::Result<> Write(std::string_view data) override {
    n += data.size();
    return {};
  }
  size_t n = 0;
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int WriteOutputForm(const v1::Document_Process_Response& r, const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  kelvane::FdOutput out(fd);
  auto w = kelvane::protojson::WriteJsonOutputForm(out, r);
  ::close(fd);
  if (!w) std::fprintf(stderr, "write: %s\n", w.error().message().c_str());
  return w ? 0 : 1;
}

int Reindent(const std::string& json, const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  kelvane::FdOutput out(fd);
  auto w = kelvane::protojson::ReindentJson(json, out);
  ::close(fd);
  return w ? 0 : 1;
}

// Runs `jq --tab .` from `in` into `out`; returns the exit status.
int RunJq(const std::string& jq, const std::filesystem::path& in, const std::filesystem::path& out) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = {jq, "--tab", "."};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, jq.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return 127;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

int main(int argc, char** argv) {
  double size_mb = 100;
  int runs = 3;
  std::string jq = "jq";
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view a = argv[i];
    if (a == "--size-mb") size_mb = std::atof(argv[i + 1]);
    else if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--jq") jq = argv[i + 1];
    else if (a == "--keep") keep = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: %s [--size-mb N] [--runs N] [--jq PATH] [--keep DIR]\n", argv[0]);
      return 2;
    }
  }

  // Size the dataset from a sample.
  constexpr int kSample = 20000;
  CountingOutput sample_out;
  if (!kelvane::protojson::WriteJsonOutputForm(sample_out, kelvane::bench::MakeDataset(kSample))) return 1;
  const int statements = static_cast<int>(size_mb * 1e6 / (static_cast<double>(sample_out.n) / kSample));
  const v1::Document_Process_Response dataset = kelvane::bench::MakeDataset(statements);

  std::filesystem::path dir = keep.empty() ? std::filesystem::temp_directory_path() / fmt::format("kelvane-json-bench-{}", ::getpid())
                                           : std::filesystem::path(keep);
  std::filesystem::create_directories(dir);
  const auto form_path = dir / "form.json";
  const auto compact_path = dir / "compact.json";
  const auto reindent_path = dir / "reindent.json";
  const auto jq_path = dir / "jq.json";

  double form_best = 1e300;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    if (WriteOutputForm(dataset, form_path) != 0) return 1;
    form_best = std::min(form_best, Seconds(t0, Clock::now()));
  }

  // The compact JSON mapping text that both re-indenters start from.
  std::string compact;
  google::protobuf::util::JsonPrintOptions opts;
  if (!google::protobuf::util::MessageToJsonString(dataset, &compact, opts).ok()) return 1;
  {
    std::ofstream(compact_path, std::ios::binary) << compact;
  }
  double reindent_best = 1e300;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    if (Reindent(compact, reindent_path) != 0) return 1;
    reindent_best = std::min(reindent_best, Seconds(t0, Clock::now()));
  }

  // Decoding the compact text back into a message: the codec against the runtime's parser.
  double decode_best = 1e300;
  for (int r = 0; r < runs; ++r) {
    std::string body = compact;
    v1::Document_Process_Response decoded;
    auto t0 = Clock::now();
    if (!kelvane::protojson::DecodeJsonBuffer(body, decoded)) return 1;
    decode_best = std::min(decode_best, Seconds(t0, Clock::now()));
  }
  double runtime_decode = 0;
  {
    v1::Document_Process_Response decoded;
    auto t0 = Clock::now();
    if (!google::protobuf::util::JsonStringToMessage(compact, &decoded).ok()) return 1;
    runtime_decode = Seconds(t0, Clock::now());
  }

  auto t0 = Clock::now();
  const int jq_rc = RunJq(jq, compact_path, jq_path);
  const double jq_time = Seconds(t0, Clock::now());

  const double out_mb = static_cast<double>(std::filesystem::file_size(form_path)) / 1e6;
  std::printf("dataset: %d statements, JSON output form %.1f MB, compact JSON %.1f MB\n", statements, out_mb,
              static_cast<double>(compact.size()) / 1e6);
  std::printf("%-34s %8.3f s  %7.1f MB/s\n", "JSON output form (message -> file)", form_best, out_mb / form_best);
  std::printf("%-34s %8.3f s  %7.1f MB/s\n", "re-indenter alone (text -> file)", reindent_best, out_mb / reindent_best);
  const double in_mb = static_cast<double>(compact.size()) / 1e6;
  std::printf("%-34s %8.3f s  %7.1f MB/s\n", "decoder (compact text -> message)", decode_best, in_mb / decode_best);
  std::printf("%-34s %8.3f s  %7.1f MB/s\n", "runtime's parser (same)", runtime_decode, in_mb / runtime_decode);
  if (jq_rc == 0) {
    std::printf("%-34s %8.3f s  %7.1f MB/s\n", "jq --tab . (text -> file)", jq_time, out_mb / jq_time);
    std::printf("ratio jq / JSON output form: %.2f\n", jq_time / form_best);
    std::printf("ratio jq / re-indenter:      %.2f\n", jq_time / reindent_best);
    const std::string ours = ReadFile(reindent_path);
    std::printf("re-indenter output identical to jq's: %s\n", ours == ReadFile(jq_path) ? "yes" : "no");
  } else {
    std::printf("jq failed or is missing (status %d)\n", jq_rc);
  }
  if (keep.empty()) std::filesystem::remove_all(dir);
  return jq_rc == 0 ? 0 : 1;
}

// convert_structured_data: uploads a local file to the export endpoint and stores the
// converted document in a file, named by the caller or created in the temporary directory.
#include <cstdint>

#include "document/output_target.h"
#include "document/upload.h"
#include "mcp/arguments.h"
#include "mcp/temp_file.h"
#include "mcp/tools.h"
#include "mcp/upload.h"
#include "net/http.h"
#include "rdfio/media_type.h"

namespace kelvane::mcp {
namespace {

// The file named by `output_path` ("create file: <cause>"), or else a new temporary file
// named after the format ("temp file: <cause>").
Result<std::unique_ptr<document::OutputTarget>> OpenDestination(const std::string& output_path,
                                                                const std::string& format) {
  if (!output_path.empty()) {
    auto file = document::OutputTarget::CreateFile(output_path);
    if (!file) return Fail(file.error().Wrap("create file"));
    return file;
  }
  auto temp = CreateTempFile("kelvane-export-*." + (format == "ntriples" ? std::string("nt") : format));
  if (!temp) return Fail(temp.error().Wrap("temp file"));
  return document::OutputTarget::Adopt(temp->fd, std::move(temp->path));
}

// Passes writes on, counting their bytes.
class CountingOutput final : public OutputStream {
 public:
  explicit CountingOutput(OutputStream& to) : to_(to) {}
  Result<> Write(std::string_view data) override {
    count_ += data.size();
    return to_.Write(data);
  }
  uint64_t count() const { return count_; }

 private:
  OutputStream& to_;
  uint64_t count_ = 0;
};

// The media type of the converted document, as the service labelled it; without a readable
// label, a document of unknown type.
std::string MediaType(const net::Response& response) {
  auto parsed = rdfio::ParseMediaType(response.headers.Get("Content-Type"));
  return parsed && !parsed->value.empty() ? parsed->value : std::string("application/octet-stream");
}

Result<ToolOutput> Convert(app::App& app, const Context& ctx, const nlohmann::json& args) {
  auto input_path = RequiredString(args, "input_path");
  if (!input_path) return std::unexpected(input_path.error());
  std::string format = OptionalString(args, "format");
  if (format.empty()) format = "jsonld";
  const std::string output_path = OptionalString(args, "output_path");

  auto content = ReadInputFile(*input_path);
  if (!content) return std::unexpected(content.error());
  auto response =
      document::Upload(app, ctx, "/v1/document.export", *input_path, *content, {{"format", format}}, kToolFailureTexts);
  if (!response) return std::unexpected(response.error());

  // The destination is opened only once the service has answered well.
  auto destination = OpenDestination(output_path, format);
  if (!destination) return std::unexpected(destination.error());
  CountingOutput counted((*destination)->Stream());
  if (auto copied = Copy((*response)->Body(), counted); !copied) return Fail(copied.error().Wrap("write"));
  const std::string& path = (*destination)->Path();
  return ToolOutput{
      .text = path,
      .structured = {{"path", path}, {"media_type", MediaType(**response)}, {"bytes", counted.count()}},
  };
}

}  // namespace

ToolHandler BuildConvertHandler(app::App& app) { return TextToolHandler(app, Convert); }

}  // namespace kelvane::mcp

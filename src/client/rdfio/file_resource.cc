/*
 * Opens local files and the standard streams, and stacks an optional tee and gzip filter on top of
 * them. FileManager resolves a name to a path, opens a descriptor and wraps it in a FileReader or
 * FileWriter, each holding a stream body and a closer. The filter may then swap both through
 * Replace, with the new closer carrying the old one, so closing runs from the outermost layer down
 * to the descriptor. The tee is attached before the filter, so on output it receives the bytes
 * after compression.
 */
#include "rdfio/file_resource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "core/os_error.h"
#include "core/strings.h"
#include "net/url.h"
#include "rdfio/stream_reader.h"
#include "rdfio/streams.h"

namespace kelvane::rdfio {

namespace {

constexpr size_t kWriteBuffer = 32768;

// The path of a name; empty for the standard stream.
std::string ResolveName(const std::string& name) {
  std::string path = name.starts_with("file://") ? name.substr(7) : name;
  if (path == "-") path.clear();
  return path;
}

CloserFunc FdCloser(int fd, std::string path) {
  return [fd, path = std::move(path)]() -> Result<> {
    // Linux has already released the descriptor when close reports EINTR, so that counts as
    // closed; a retry could hit a descriptor another thread has just been given.
    if (::close(fd) != 0 && errno != EINTR) return Fail(OsError("close", path, errno));
    return {};
  };
}

class FileReader final : public StreamReader {
 public:
  FileReader(IRI iri, std::string file_name, std::shared_ptr<InputStream> body, CloserFunc closer)
      : StreamReader(std::move(iri), std::move(body), std::move(closer)), file_name_(std::move(file_name)) {}
  std::optional<std::string> GetFileName() const override {
    if (file_name_.empty()) return std::nullopt;
    return file_name_;
  }
  std::optional<ContentMediaType> GetMediaType() const override { return std::nullopt; }

 private:
  std::string file_name_;
};

// Holds the top of the output stack and the closer that finishes it. Close leaves body_ null,
// which is how Write recognises a closed writer.
class FileWriter final : public Writer {
 public:
  FileWriter(IRI iri, std::string file_name, std::shared_ptr<OutputStream> body, CloserFunc closer)
      : iri_(std::move(iri)), file_name_(std::move(file_name)), body_(std::move(body)), closer_(std::move(closer)) {}
  // A writer dropped without Close still flushes and releases its file.
  ~FileWriter() override { (void)FileWriter::Close(); }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  Result<> Write(std::string_view data) override {
    if (!body_) return Fail("write on a closed writer");
    return body_->Write(data);
  }
  Result<> Close() override {
    // The closers installed for output hold their own references to the streams they must flush,
    // so dropping the body here loses no buffered data.
    body_.reset();
    CloserFunc closer = std::move(closer_);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly. A second
    // Close, such as the destructor's after an explicit one, then finds nothing to run and cannot
    // close a reused descriptor number.
    closer_ = nullptr;
    if (closer) return closer();
    return {};
  }
  std::optional<std::string> GetFileName() const override {
    if (file_name_.empty()) return std::nullopt;
    return file_name_;
  }
  IRI GetIRI() const override { return iri_; }

  // The old closer is dropped without being run, so the caller must have built it into the new one
  // or the file is never flushed and closed.
  void Replace(std::shared_ptr<OutputStream> body, CloserFunc closer) {
    body_ = std::move(body);
    closer_ = std::move(closer);
  }
  const std::shared_ptr<OutputStream>& body() const { return body_; }
  const CloserFunc& closer() const { return closer_; }

 private:
  IRI iri_;
  std::string file_name_;
  std::shared_ptr<OutputStream> body_;
  CloserFunc closer_;
};

// ".gz" as the last extension of `file_name`, in any letter case.
bool HasGzipExtension(const std::string& file_name) {
  size_t slash = file_name.rfind('/');
  size_t dot = file_name.rfind('.');
  // A dot in a directory name is no extension: "dir.gz/data" has its last dot before the last
  // slash and gives false.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return EqualFold(std::string_view(file_name).substr(dot), ".gz");
}

// A name that cannot be opened as a file is most often a URL the web manager did not take
// (one that does not parse, or of another scheme): its password stays out of the error.
std::string OpenError(const std::string& path, int errnum) { return OsError("open", net::Redacted(path), errnum); }

class FileManager final : public ResourceManager {
 public:
  Result<std::unique_ptr<Reader>> OpenReader(const Context&, const ReaderOptions& options) override {
    file::ReaderParams params;
    if (auto r = LoadAndApplyParams(params, options.params); !r) return Fail("params: " + r.error().message());

    std::string path = ResolveName(options.name);
    std::unique_ptr<FileReader> reader;
    if (path.empty()) {
      // The null closer leaves the process's standard input open when the reader is closed.
      reader = std::make_unique<FileReader>(IRI("file:///dev/stdin"), "stdin",
                                            std::make_shared<FdInputStream>(STDIN_FILENO, "/dev/stdin"), nullptr);
    } else {
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return Fail(OpenError(path, errno));
      reader = std::make_unique<FileReader>(IRI("file://" + path), BaseName(path),
                                            std::make_shared<FdInputStream>(fd, path), FdCloser(fd, path));
    }
    if (options.tee != nullptr) reader->AddTee(*options.tee);

    FileReader* r = reader.get();
    // The gzip hint is given whatever the file is called, so "auto" decides by the content. The
    // body and closer go in as copies; the reader keeps its own unless the filter calls Replace,
    // which happens only during this call, while `r` is valid.
    auto resolved = params.Filter.ResolveReader(
        r->body(), r->closer(), [] { return std::vector<std::string>{"gzip"}; },
        [r](std::shared_ptr<InputStream> body, CloserFunc closer) { r->Replace(std::move(body), std::move(closer)); });
    // A failed resolve has replaced nothing, so the reader still holds the plain closer and Close
    // releases the descriptor.
    if (!resolved) {
      (void)reader->Close();
      return Fail(resolved.error());
    }
    return reader;
  }

  Result<std::unique_ptr<Writer>> OpenWriter(const Context&, const WriterOptions& options) override {
    file::WriterParams params;
    // Parameters are loaded before the open below, which truncates: a rejected parameter leaves an
    // existing file as it was.
    if (auto r = LoadAndApplyParams(params, options.params); !r) return Fail("params: " + r.error().message());

    std::string path = ResolveName(options.name);
    std::unique_ptr<FileWriter> writer;
    bool is_stdout = path.empty();
    if (is_stdout) {
      auto buffered =
          std::make_shared<BufferedOutputStream>(std::make_shared<FdOutput>(STDOUT_FILENO, "/dev/stdout"), kWriteBuffer);
      // Closing only flushes; standard output itself stays open for the rest of the process.
      writer = std::make_unique<FileWriter>(IRI("file:///dev/stdout"), "stdout", buffered,
                                            [buffered]() { return buffered->Flush(); });
    } else {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) return Fail(OpenError(path, errno));
      auto buffered = std::make_shared<BufferedOutputStream>(std::make_shared<FdOutput>(fd, path), kWriteBuffer);
      writer = std::make_unique<FileWriter>(
          IRI("file://" + path), BaseName(path), buffered,
          [buffered, close = FdCloser(fd, path)]() -> Result<> {
            // The buffer must be written out while the descriptor is still open. A flush error
            // takes precedence over the result of closing.
            if (auto r = buffered->Flush(); !r) {
              (void)close();  // the descriptor is released all the same
              return r;
            }
            return close();
          });
    }
    // The closer is unchanged, since it flushes the buffered stream beneath the tee. The encoder
    // added below writes into the tee.
    if (options.tee != nullptr) writer->Replace(std::make_shared<TeeOutputStream>(writer->body(), *options.tee), writer->closer());

    FileWriter* w = writer.get();
    std::string file_name = writer->GetFileName().value_or("");
    auto resolved = params.Filter.ResolveWriterEncoding(
        w->body(), w->closer(),
        [&]() -> std::optional<std::string> {
          // Only the name can suggest compression for an output: "out.nt.GZ" is encoded under
          // "auto", while standard output stays plain unless gzip is asked for.
          if (!is_stdout && HasGzipExtension(file_name)) return "gzip";
          return std::nullopt;
        },
        [w](std::shared_ptr<OutputStream> body, CloserFunc closer) { w->Replace(std::move(body), std::move(closer)); });
    // Nothing was replaced on failure, so this Close runs the plain closer.
    if (!resolved) {
      (void)writer->Close();
      return Fail(resolved.error());
    }
    return writer;
  }
};

}  // namespace

std::shared_ptr<ResourceManager> NewFileManager() { return std::make_shared<FileManager>(); }

namespace file {
std::unique_ptr<Params> NewReaderParams() { return std::make_unique<ReaderParams>(); }
std::unique_ptr<Params> NewWriterParams() { return std::make_unique<WriterParams>(); }
}  // namespace file

}  // namespace kelvane::rdfio

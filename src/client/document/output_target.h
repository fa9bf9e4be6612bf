// Where the answer of a document command or of the MCP convert tool goes: standard output,
// or a file that is opened only once the service has answered well.
#pragma once

#include <memory>
#include <string>

#include "app/app.h"
#include "core/error.h"
#include "core/stream.h"

namespace kelvane::document {

// An output target; a file it opened or was given is closed with it (a close failure is
// ignored: the output was already written).
class OutputTarget {
 public:
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  OutputStream& Stream() { return *stream_; }
  // The file's path; empty for standard output.
  const std::string& Path() const { return path_; }

  // The commands' --out: standard output when `path` is empty, else the file, created (0666
  // before the umask) or truncated. Failures are "output: <system error>".
  static Result<std::unique_ptr<OutputTarget>> Open(app::App& app, const std::string& path);
  // The file at `path`, created (0666 before the umask) or truncated, whose write errors name
  // it. Fails with the system's error, "open <path>: <reason>".
  static Result<std::unique_ptr<OutputTarget>> CreateFile(const std::string& path);
  // A file already open for writing (a new temporary file), whose write errors name `path`.
  static std::unique_ptr<OutputTarget> Adopt(int fd, std::string path);

 private:
  OutputTarget() = default;

  std::unique_ptr<OutputStream> owned_;
  OutputStream* stream_ = nullptr;
  std::string path_;
  int fd_ = -1;
};

}  // namespace kelvane::document

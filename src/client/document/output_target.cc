/*
 * Provides the stream an answer is written to, either the app's standard output or a file
 * descriptor that the target owns and closes. `stream_` is what callers write through; it points
 * at `owned_` for files and at the app's stream otherwise, in which case `fd_` stays -1 and
 * nothing is closed.
 */
#include "document/output_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/os_error.h"
#include "net/url.h"

namespace kelvane::document {
namespace {

Result<int> OpenFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // A URL given as the output is no file; its password stays out of the error all the same.
  if (fd < 0) return Fail(OsError("open", net::Redacted(path), errno));
  return fd;
}

}  // namespace

OutputTarget::~OutputTarget() {
  // The stream goes first: members are otherwise destroyed after this body, when the descriptor
  // would already be closed.
  owned_.reset();
  if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<OutputTarget>> OutputTarget::Open(app::App& app, const std::string& path) {
  std::unique_ptr<OutputTarget> target(new OutputTarget());
  if (path.empty()) {
    target->stream_ = &app.Stdout();
    return target;
  }
  auto fd = OpenFile(path);
  if (!fd) return Fail(fd.error().Wrap("output"));
  target->fd_ = *fd;
  target->path_ = path;
  target->owned_ = std::make_unique<FdOutput>(*fd);  // its errors name no path: "output: write: ..."
  target->stream_ = target->owned_.get();
  return target;
}

Result<std::unique_ptr<OutputTarget>> OutputTarget::CreateFile(const std::string& path) {
  auto fd = OpenFile(path);
  if (!fd) return std::unexpected(fd.error());
  return Adopt(*fd, path);
}

std::unique_ptr<OutputTarget> OutputTarget::Adopt(int fd, std::string path) {
  std::unique_ptr<OutputTarget> target(new OutputTarget());
  target->fd_ = fd;
  // Copies `path` for error messages, so it must come before the move below.
  target->owned_ = std::make_unique<FdOutput>(fd, path);
  target->stream_ = target->owned_.get();
  target->path_ = std::move(path);
  return target;
}

}  // namespace kelvane::document

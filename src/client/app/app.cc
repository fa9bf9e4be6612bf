/*
 * Wires up the state the commands share: global flags are bound to fields of the App, and the HTTP
 * client, validator and resource managers come from factories that run on first use. Those
 * factories read the flag fields, so flags must be parsed before the first Get. The resource
 * managers are built on the same HTTP client. Transfer reports and output writes meet at one
 * atomic progress pointer, which is null while no line may show.
 */
#include "app/app.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "net/url.h"
#include "rdfio/file_resource.h"
#include "rdfio/web_resource.h"

#ifndef KELVANE_API_SERVER
#define KELVANE_API_SERVER "https://api.kelvane.example"
#endif

namespace kelvane::app {
namespace {

// The descriptor of `out` when it writes to a terminal, else -1.
int TerminalFd(OutputStream& out) {
  // A stream that is not an FdOutput, such as a string buffer, has no descriptor to test and
  // yields -1.
  const auto* fd_out = dynamic_cast<const FdOutput*>(&out);
  return fd_out != nullptr && ::isatty(fd_out->fd()) == 1 ? fd_out->fd() : -1;
}

}  // namespace

TransferProgressScope::~TransferProgressScope() {
  // The slot is emptied before the line is deleted, so later reports and writes find null; the
  // deletion erases the line. A moved-from scope holds a null slot and does nothing.
  if (slot_ != nullptr) delete slot_->exchange(nullptr);
}

// Redirected standard output gets no progress pointer, so writing to a file leaves the line on
// screen. stdout_ depends on stdout_terminal_fd_, which must stay declared before it.
App::App(std::string version, OutputStream& stdout_stream, OutputStream& stderr_stream,
         std::shared_ptr<Validator> validator)
    : HTTP([this]() -> Result<std::shared_ptr<net::Client>> {
        // Verification is switched off only by the exact value "1" (the bare flag).
        return net::NewClient(net::ClientOptions{.verify_tls = unsafe_switch != "1",
                                                 .on_progress = [this](const net::TransferProgress& p) {
                                                   // Loaded anew for each report, because the client
                                                   // outlives individual progress scopes.
                                                   if (ProgressLine* line = progress_.load()) line->Update(p);
                                                 }});
      }),
      MessageValidator([v = std::move(validator)]() -> Result<std::shared_ptr<Validator>> {
        return v ? v : NewValidator();
      }),
      ResourceManager([this]() -> Result<std::shared_ptr<rdfio::ResourceManager>> {
        const auto& client = HTTP.Get();
        if (!client) return std::unexpected(client.error());
        return std::make_shared<rdfio::ResourceManagerList>(std::vector<std::shared_ptr<rdfio::ResourceManager>>{
            rdfio::NewWebManager(*client), rdfio::NewFileManager()});
      }),
      version_(std::move(version)),
      stdout_terminal_fd_(TerminalFd(stdout_stream)),
      stderr_terminal_fd_(TerminalFd(stderr_stream)),
      stdout_(stdout_stream, stdout_terminal_fd_ >= 0 ? &progress_ : nullptr),
      stderr_(stderr_stream, &progress_) {}

bool App::StdoutTakesColor() const {
  if (stdout_terminal_fd_ < 0) return false;
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // An unset TERM still allows colours.
  return (no_color == nullptr || *no_color == '\0') && (term == nullptr || std::string_view(term) != "dumb");
}

TransferProgressScope App::ShowTransferProgress() {
  // A nested call gets an empty scope, so its end cannot remove the outer scope's line.
  if (stderr_terminal_fd_ < 0 || progress_.load() != nullptr) return TransferProgressScope(nullptr);
  progress_.store(new ProgressLine(stderr_terminal_fd_));
  return TransferProgressScope(&progress_);
}

std::shared_ptr<net::Client> App::GetClient() {
  const auto& client = HTTP.Get();
  // The return type has no room for an error, so a failed factory ends the process; callers that
  // can report one use HTTP.Get() instead.
  if (!client) {
    std::fputs("http client factory failed\n", stderr);
    std::abort();
  }
  return *client;
}

Result<std::unique_ptr<rdfio::Reader>> App::OpenReader(const Context& ctx, const rdfio::ReaderOptions& options) {
  const auto& manager = ResourceManager.Get();
  if (!manager) return std::unexpected(manager.error());
  return (*manager)->OpenReader(ctx, options);
}

std::unique_ptr<App> NewApp(command::Command& root, std::string version) {
  // The flags and factories keep the App's address, so it lives on the heap, where moving the
  // pointer leaves it in place.
  auto app = std::make_unique<App>(std::move(version), root.Out(), root.Err());
  auto& flags = root.PersistentFlags();
  // The process list shows neither the token nor a password in the server's URL.
  flags.String(&app->api_server, "api-server", 0, KELVANE_API_SERVER, "Use a custom API endpoint.")
      .Hidden()
      .ShownAs(net::Redacted);
  flags.String(&app->token_flag, "api-token", 0, "", "Authentication token or credentials ($KELVANE_API_TOKEN).")
      .Secret();
  flags.String(&app->unsafe_switch, "thisisunsafe", 0, "", "Enable unsafe operations that may compromise security.")
      .Hidden()
      .NoOptDefault("1");
  return app;
}

}  // namespace kelvane::app

// kelvane-local-service: serves the document, profile and examples routes on a local port
// until SIGINT or SIGTERM.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <thread>

#include <fmt/core.h>

#include "service/options.h"
#include "service/server.h"
#include "vocab/vocabulary.h"

int main(int argc, char** argv) {
  try {
    using namespace kelvane::service;
    auto cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl) {
      fmt::print(stderr, "kelvane-local-service: {}\n", cl.error().message());
      return 2;
    }
    if (cl->help) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (cl->quiet) cl->server.log = nullptr;

    // A large page takes a few hundred MB in small pieces, all freed when its answer is
    // sent. glibc would give that memory back after each request, and each worker thread
    // would draw from an arena of its own, so every request paid again for faulting it in
    // (on a 5 MB page, about as long as the work itself). One arena that keeps up to 512 MiB
    // of freed memory serves the next request from memory already mapped.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);

    // The vocabulary is read now rather than on the first request.
    (void)kelvane::vocab::Vocabulary::SchemaOrg();

    // The signals are taken by one thread with sigwait, so the server threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string host = cl->server.host;
    Server server(std::move(cl->server));
    auto port = server.Bind();
    if (!port) {
      fmt::print(stderr, "kelvane-local-service: {}\n", port.error().message());
      return 1;
    }
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&signals, &sig);
      server.Stop();
    });
    fmt::print("listening on http://{}:{}\n", host.find(':') != std::string::npos ? "[" + host + "]" : host, *port);
    std::fflush(stdout);
    server.Run();
    // Wakes the waiter when the server stopped on its own.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvane-local-service: %s\n", e.what());
    return 1;
  }
}

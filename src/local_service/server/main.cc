// kelvane-local-service: serves the document, profile and examples routes on a local port
// until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include <fmt/core.h>

#include "server/front.h"
#include "server/memory.h"
#include "server/options.h"
#include "server/server.h"
#include "vocab/vocabulary.h"

int main(int argc, char** argv) {
  try {
    using namespace kelvane::server;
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

    cl->server = Resolved(std::move(cl->server));
    // An arena for each worker and connection thread; what each keeps is a small part of
    // the budget.
    KeepFreedMemory(cl->server.workers + 4, std::max<size_t>(8 << 20, cl->server.max_memory / (8 * cl->server.workers)));
    // Each connection is a descriptor: take all the system allows.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
    }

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
    bool ended = server.Run();
    // Wakes the waiter when the server stopped on its own.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (!ended) {
      // Work that does not look at its stop flag is still running: leave without it.
      std::fflush(nullptr);
      std::_Exit(0);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvane-local-service: %s\n", e.what());
    return 1;
  }
}

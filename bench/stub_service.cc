// A stand-in for the service's document endpoints, for benchmarks: it receives each upload
// whole and answers with a fixed body, so a run measures the client, not the service.
// Usage: stub_service PORT_FILE [DELAY_MS [ANSWER_FILE]]  (writes the port it listens on to
// PORT_FILE; each answer is held back DELAY_MS milliseconds, default 0; the answer is the
// content of ANSWER_FILE, default a validate answer with one message)
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: stub_service PORT_FILE [DELAY_MS [ANSWER_FILE]]\n";
    return 2;
  }
  const std::chrono::milliseconds delay(argc >= 3 ? std::stoi(argv[2]) : 0);
  httplib::Server server;
  // Enough threads that concurrent requests are answered concurrently.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_socket_options([](socket_t sock) {
    int one = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  });
  server.set_payload_max_length(1ull << 34);
  std::string answer = R"({"data":[{"info":{"kind":"bench/note","severity":"INFO"}}]})";
  if (argc == 4) {
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
      std::cerr << "stub_service: cannot read " << argv[3] << "\n";
      return 1;
    }
    answer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const char* path : {"/v1/document.validate", "/v1/document.process"}) {
    server.Post(path, [&](const httplib::Request&, httplib::Response& res) {
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      // Served from the one copy, so a large answer costs the stand-in no copy per request.
      res.set_content_provider(answer.size(), "application/json",
                               [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return sink.write(answer.data() + offset, std::min(length, answer.size() - offset));
                               });
    });
  }
  int port = server.bind_to_any_port("127.0.0.1");
  std::ofstream(argv[1]) << port << "\n";
  server.listen_after_bind();
}

// A canned HTTP response for exercising response handling without a network.
#pragma once

#include <memory>
#include <string>

#include "net/http.h"

namespace kelvane::app_test {

class FakeResponse final : public net::Response {
 public:
  FakeResponse(int code, std::string body, std::string content_type = "") : body_(std::move(body)) {
    status = code;
    if (!content_type.empty()) headers.Set("Content-Type", content_type);
  }
  InputStream& Body() override { return body_; }
  void Close() override { closed = true; }
  bool closed = false;

 private:
  StringInput body_;
};

}  // namespace kelvane::app_test

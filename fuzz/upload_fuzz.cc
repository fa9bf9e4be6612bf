// Upload bodies: multipart/form-data, plain or gzip-coded, read in pieces. The first byte
// picks the coding and the piece size; the parts read must not depend on where the body was
// cut into pieces.
#include <cstdint>
#include <string_view>

#include "server/upload_reader.h"

namespace {

using kelvane::server::BodyCoding;
using kelvane::server::UploadReader;

bool Read(std::string_view body, BodyCoding coding, size_t piece, std::vector<kelvane::server::FormPart>& parts) {
  UploadReader reader("multipart/form-data; boundary=b", coding, 1 << 20, 0);
  for (size_t at = 0; at < body.size(); at += piece)
    if (!reader.Feed(body.substr(at, piece))) return false;
  auto done = reader.Finish();
  if (!done) return false;
  parts = *done->parts;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  BodyCoding coding = data[0] & 1 ? BodyCoding::kGzip : BodyCoding::kIdentity;
  size_t piece = 1 + (data[0] >> 1);
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<kelvane::server::FormPart> whole, pieces;
  bool a = Read(body, coding, body.size() + 1, whole);
  bool b = Read(body, coding, piece, pieces);
  if (a != b) __builtin_trap();
  if (!a) return 0;
  if (whole.size() != pieces.size()) __builtin_trap();
  for (size_t i = 0; i < whole.size(); ++i)
    if (whole[i].name != pieces[i].name || whole[i].filename != pieces[i].filename ||
        whole[i].content_type != pieces[i].content_type || whole[i].content != pieces[i].content)
      __builtin_trap();
  return 0;
}

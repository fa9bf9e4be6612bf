// Helpers shared by the resource tests: independent gzip encoding, temporary files,
// reading a reader to its end.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/stream.h"
#include "testutil/gzip.h"

namespace kelvane::rdfio::test_util {

using testutil::Gzip;

inline std::string Gunzip(const std::string& data) {
  z_stream zs{};
  inflateInit2(&zs, 31);
  std::string out;
  char buf[4096];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  int ret;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    ret = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (ret == Z_OK);
  inflateEnd(&zs);
  return ret == Z_STREAM_END ? out : "<not gzip>";
}

inline bool IsGzip(const std::string& data) { return data.size() >= 2 && data[0] == '\x1f' && data[1] == '\x8b'; }

// A fresh temporary directory, removed with its files at destruction.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = "/tmp/rdfio-test-XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name, const std::string& content) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  std::string path_;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads `in` to its end; an error text is returned after the bytes read so far, after "|ERR|".
inline std::string ReadToEnd(InputStream& in) {
  std::string out;
  char buf[1000];
  for (;;) {
    auto n = in.Read(buf);
    if (!n) return out + "|ERR|" + n.error().message();
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

}  // namespace kelvane::rdfio::test_util

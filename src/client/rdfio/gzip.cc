/*
 * Inflates and deflates gzip streams through zlib. The decoder refills one input buffer from its
 * source and inflates directly into the caller's span; zlib state, end of source and a sticky
 * error carry over between calls. ReadHeader can run before the first Read to check the header
 * without producing output. The encoder passes compressed blocks on as its buffer yields them, and
 * Close must run for the stream to be complete.
 */
#include "rdfio/gzip.h"

#include <algorithm>
#include <string>

namespace kelvane::rdfio {

namespace {
constexpr size_t kInputSize = 128 * 1024;
constexpr size_t kOutputSize = 32 * 1024;
constexpr int kGzipWindowBits = 15 + 16;  // gzip wrapper only
constexpr size_t kMaxChunk = 1u << 30;    // zlib counts in 32-bit units
}  // namespace

GzipDecoder::GzipDecoder(std::shared_ptr<InputStream> source)
    : source_(std::move(source)), in_(new char[kInputSize]) {
  if (inflateInit2(&zs_, kGzipWindowBits) == Z_OK) {
    initialized_ = true;
    inflateGetHeader(&zs_, &header_);
  } else {
    error_ = Error("gzip: out of memory");
  }
}

GzipDecoder::~GzipDecoder() {
  if (initialized_) inflateEnd(&zs_);
}

Result<> GzipDecoder::Fill() {
  auto n = source_->Read(std::span<char>(in_.get(), kInputSize));
  if (!n) return Fail(n.error());
  if (*n == 0) source_eof_ = true;
  zs_.next_in = reinterpret_cast<Bytef*>(in_.get());
  zs_.avail_in = static_cast<uInt>(*n);
  return {};
}

Error GzipDecoder::DataError(int ret) {
  if (ret == Z_MEM_ERROR) return Error("gzip: out of memory");
  // zlib sets done to 1 only after a complete header, so a later member with a bad header is
  // reported the same way as the first.
  if (header_.done != 1) return Error("gzip: invalid header");  // -1: not a gzip header
  return Error(std::string("gzip: ") + (zs_.msg != nullptr ? zs_.msg : "corrupt input"));
}

Result<> GzipDecoder::ReadHeader() {
  if (error_) return Fail(*error_);
  bool any = false;
  char sink = 0;
  while (header_.done == 0) {
    if (zs_.avail_in == 0) {
      if (auto r = Fill(); !r) return r;
      if (zs_.avail_in == 0) return Fail(any ? "unexpected EOF" : "EOF");
    }
    any = true;
    zs_.next_out = reinterpret_cast<Bytef*>(&sink);
    zs_.avail_out = 0;
    // Z_BLOCK makes inflate return after the header and before the first block, so no body byte is
    // lost; unread input stays in zs_ for Read.
    int ret = inflate(&zs_, Z_BLOCK);
    if (ret != Z_OK && ret != Z_BUF_ERROR) return Fail(DataError(ret));
  }
  member_start_ = false;
  return {};
}

Result<size_t> GzipDecoder::Read(std::span<char> buffer) {
  if (error_) return Fail(*error_);
  if (done_ || buffer.empty()) return 0;
  size_t want = std::min(buffer.size(), kMaxChunk);
  zs_.next_out = reinterpret_cast<Bytef*>(buffer.data());
  zs_.avail_out = static_cast<uInt>(want);
  for (;;) {
    size_t produced = want - zs_.avail_out;
    if (zs_.avail_in == 0 && !source_eof_) {
      if (auto r = Fill(); !r) {
        if (produced > 0) return produced;  // the error comes back on the next read
        return Fail(r.error());
      }
    }
    if (zs_.avail_in == 0 && source_eof_) {
      // The source may end only between members. member_start_ is true at first, so an empty
      // source reads as an empty stream here, while ReadHeader fails on it.
      if (member_start_) {
        done_ = true;
      } else {
        error_ = Error("unexpected EOF");
        if (produced == 0) return Fail(*error_);
      }
      return produced;
    }
    uInt before = zs_.avail_in;
    int ret = inflate(&zs_, Z_NO_FLUSH);
    if (zs_.avail_in != before) member_start_ = false;
    produced = want - zs_.avail_out;
    if (ret == Z_STREAM_END) {
      // Another member may follow; an end of input right here is a clean end.
      inflateReset(&zs_);
      // inflateReset drops the header registration, so it is renewed, which also clears done for
      // the next member.
      inflateGetHeader(&zs_, &header_);
      member_start_ = true;
    } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
      // Bytes decoded before the fault are returned first; the stored error then fails the next
      // call.
      error_ = DataError(ret);
      if (produced == 0) return Fail(*error_);
      return produced;
    }
    // Returning 0 would signal the end of the stream, so a pass that consumed only header or
    // trailer bytes goes round again.
    if (produced > 0) return produced;
  }
}

Result<std::shared_ptr<GzipEncoder>> GzipEncoder::Create(std::shared_ptr<OutputStream> out, int64_t level) {
  if (level < -2 || level > 9) return Fail("gzip: invalid compression level: " + std::to_string(level));
  std::shared_ptr<GzipEncoder> enc(new GzipEncoder(std::move(out)));
  // Level -2 becomes zlib's default level with the Huffman-only strategy; -1 to 9 pass through
  // unchanged.
  int zlevel = level == -2 ? Z_DEFAULT_COMPRESSION : static_cast<int>(level);
  int strategy = level == -2 ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
  int ret = deflateInit2(&enc->zs_, zlevel, Z_DEFLATED, kGzipWindowBits, 8, strategy);
  if (ret != Z_OK) {
    return Fail(std::string("gzip: ") + (enc->zs_.msg != nullptr ? enc->zs_.msg : "cannot start the compressor"));
  }
  enc->initialized_ = true;
  enc->buf_.reset(new char[kOutputSize]);
  return enc;
}

GzipEncoder::~GzipEncoder() {
  if (initialized_) deflateEnd(&zs_);
}

Result<> GzipEncoder::Deflate(int flush) {
  for (;;) {
    zs_.next_out = reinterpret_cast<Bytef*>(buf_.get());
    zs_.avail_out = static_cast<uInt>(kOutputSize);
    int ret = deflate(&zs_, flush);
    if (ret == Z_STREAM_ERROR) return Fail("gzip: compressor state error");
    size_t produced = kOutputSize - zs_.avail_out;
    if (produced > 0) {
      if (auto w = out_->Write(std::string_view(buf_.get(), produced)); !w) return w;
    }
    // Without Z_FINISH, spare output room shows that all input was taken, so a buffer filled to
    // exactly 32768 bytes needs another pass. Z_FINISH repeats until zlib has emitted the trailer.
    if (flush == Z_FINISH ? ret == Z_STREAM_END : zs_.avail_out != 0) return {};
  }
}

Result<> GzipEncoder::Write(std::string_view data) {
  if (closed_) return Fail("gzip: write after close");
  while (!data.empty()) {
    size_t n = std::min(data.size(), kMaxChunk);
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs_.avail_in = static_cast<uInt>(n);
    if (auto r = Deflate(Z_NO_FLUSH); !r) return r;
    data.remove_prefix(n);
  }
  return {};
}

Result<> GzipEncoder::Close() {
  if (closed_) return {};
  // Set before finishing, so a later Close does nothing even if this one fails. Clearing
  // initialized_ below keeps the destructor from ending the deflate state twice.
  closed_ = true;
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  auto r = Deflate(Z_FINISH);
  deflateEnd(&zs_);
  initialized_ = false;
  return r;
}

}  // namespace kelvane::rdfio

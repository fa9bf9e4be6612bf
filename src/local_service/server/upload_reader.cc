/*
 * Takes a request body piece by piece, inflates it if it is gzip, and checks the decoded bytes as
 * they appear. Feed counts what was sent and hands each decoded piece to Take, which applies the
 * limits before the multipart reader sees it. Finish comes once, after the last Feed, since it
 * moves the body out.
 */
#include "server/upload_reader.h"

#include "core/strings.h"

namespace kelvane::server {

std::optional<BodyCoding> ParseContentEncoding(std::string_view value) {
  std::optional<BodyCoding> coding = BodyCoding::kIdentity;
  // One coding at most besides identity: a body coded twice is not worth decoding.
  for (std::string_view c : SplitCommaList(value)) {
    if (EqualFold(c, "identity")) continue;
    if (!EqualFold(c, "gzip") && !EqualFold(c, "x-gzip")) return std::nullopt;
    // "identity, gzip" is accepted as gzip; "gzip, x-gzip" is refused.
    if (coding == BodyCoding::kGzip) return std::nullopt;
    coding = BodyCoding::kGzip;
  }
  return coding;
}

ServiceError UnsupportedEncoding(std::string_view value) {
  return {415, google::rpc::INVALID_ARGUMENT,
          "Content-Encoding: " + Quote(value) + " is not supported (send gzip or no coding)"};
}

UploadReader::UploadReader(std::string_view content_type, BodyCoding coding, size_t max_upload, size_t length_hint)
    : max_upload_(max_upload) {
  if (auto boundary = MultipartBoundary(content_type)) {
    body_.multipart = true;
    // A gzip body's length says little about the document's.
    multipart_.emplace(std::move(*boundary), *body_.parts, coding == BodyCoding::kGzip ? 0 : length_hint);
  }
  if (coding == BodyCoding::kGzip) {
    zlib_ = std::make_unique<z_stream>();
    // Adding 16 to the window bits makes zlib expect a gzip wrapper. make_unique zeroed the
    // stream, which selects zlib's default allocators.
    inflateInit2(zlib_.get(), 16 + MAX_WBITS);
  }
}

UploadReader::~UploadReader() {
  if (zlib_) inflateEnd(zlib_.get());
}

std::expected<void, ServiceError> UploadReader::Take(std::string_view decoded) {
  decoded_ += decoded.size();
  if (decoded_ > max_upload_) return std::unexpected(UploadTooLarge());
  // Feed has already added the whole piece to sent_. With 10,000 bytes sent, the body is refused
  // once 2,000,200 are decoded.
  if (zlib_ && decoded_ > (size_t{1} << 20) && decoded_ / kMaxGzipRatio > sent_)
    return std::unexpected(ServiceError{413, google::rpc::RESOURCE_EXHAUSTED,
                                        "the gzip body inflates more than this service accepts"});
  // A body that is not multipart is counted but not kept.
  if (!decoded.empty()) body_.has_body = true;
  if (multipart_ && !multipart_->Feed(decoded)) return std::unexpected(UnreadableBody());
  return {};
}

std::expected<void, ServiceError> UploadReader::Feed(std::string_view bytes) {
  sent_ += bytes.size();
  if (!zlib_) return Take(bytes);
  // Nothing may follow the end of the gzip stream, so a second gzip member is refused.
  if (gzip_ended_) return bytes.empty() ? std::expected<void, ServiceError>() : std::unexpected(UnreadableBody());
  char out[64 << 10];
  zlib_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zlib_->avail_in = static_cast<uInt>(bytes.size());
  do {
    zlib_->next_out = reinterpret_cast<Bytef*>(out);
    zlib_->avail_out = sizeof out;
    int rc = inflate(zlib_.get(), Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      return std::unexpected(ServiceError::BadRequest("the gzip body could not be decoded"));
    if (auto r = Take(std::string_view(out, sizeof out - zlib_->avail_out)); !r) return r;
    if (rc == Z_STREAM_END) gzip_ended_ = true;
    // No progress is possible without more input, so this is no failure: the next Feed carries on.
    if (rc == Z_BUF_ERROR) break;
  } while (!gzip_ended_ && (zlib_->avail_in > 0 || zlib_->avail_out == 0));
  if (gzip_ended_ && zlib_->avail_in > 0) return std::unexpected(UnreadableBody());
  return {};
}

std::expected<UploadBody, ServiceError> UploadReader::Finish() {
  // A body of no bytes passes this check even when declared as gzip.
  if (zlib_ && sent_ > 0 && !gzip_ended_)
    return std::unexpected(ServiceError::BadRequest("the gzip body ended before its end"));
  if (multipart_ && !multipart_->Complete()) return std::unexpected(UnreadableBody());
  return std::move(body_);
}

}  // namespace kelvane::server

/*
 * Decides whether a gzip layer goes between a raw stream and its user, and installs it through a
 * callback that takes the new stream and its closer together. If the callback is not called, the
 * caller goes on with what it had. Explicit "gzip" is binding and fails on error, whereas "auto"
 * follows hints: on input it tests the bytes themselves, on output it trusts the hint.
 */
#include "rdfio/filter.h"

#include "rdfio/gzip.h"
#include "rdfio/streams.h"

namespace kelvane::rdfio {

namespace {

// The closer of an installed decoder: the decoder itself needs no release beyond its
// destruction, so only the underlying closer runs, and its result is not reported.
CloserFunc DecoderCloser(CloserFunc underlying) {
  return [underlying = std::move(underlying)]() -> Result<> {
    // The closer may be null, as it is for standard input.
    if (underlying) (void)underlying();
    return {};
  };
}

}  // namespace

Collection<ParamMeta> FilterReader::NewParamsCollection(const KeyName& prefix) {
  Collection<ParamMeta> c;
  // The collection is given the address of the member, so this object must stay in place while the
  // collection is in use.
  c.Set(prefix, StringPtr(&Filter, ParamMeta{.usage = "Filter input (one of auto, none, gzip; default auto)"}));
  return c;
}

void FilterReader::ApplyDefaults() {
  if (!Filter) Filter = "auto";
}

Result<> FilterReader::ResolveReader(std::shared_ptr<InputStream> stream, CloserFunc closer,
                                     const std::function<std::vector<std::string>()>& hints,
                                     const ReplaceReaderFunc& replace) const {
  const std::string name = Filter.value_or("auto");
  if (name == "none") return {};
  if (name == "gzip") {
    auto decoder = std::make_shared<GzipDecoder>(stream);
    // With an explicit "gzip" a bad header is an error, so the bytes read from the stream need not
    // be kept.
    if (auto r = decoder->ReadHeader(); !r) return Fail(r.error().Wrap("filter[=gzip]"));
    replace(std::move(decoder), DecoderCloser(std::move(closer)));
    return {};
  }
  if (name != "auto") return Fail("unknown filter " + Quote(name));

  std::string held;  // bytes consumed by failed probes, in order
  for (const std::string& hint : hints()) {
    if (hint != "gzip") continue;
    // Each probe first replays what earlier ones consumed, so a repeated hint starts again from
    // the first byte of the input.
    auto probe = std::make_shared<ReplayStream>(std::move(held), stream);
    probe->StartRecording();
    auto decoder = std::make_shared<GzipDecoder>(probe);
    if (decoder->ReadHeader()) {
      probe->StopRecording();
      replace(std::move(decoder), DecoderCloser(std::move(closer)));
      return {};
    }
    held = probe->TakeUnconsumed();
  }
  // The consumed bytes are put back in front of the stream. The closer is still intact here,
  // because the loop moves it only on the path that returns.
  if (!held.empty()) replace(std::make_shared<ReplayStream>(std::move(held), stream), std::move(closer));
  return {};
}

Collection<ParamMeta> FilterWriter::NewParamsCollection(const KeyName& prefix) {
  Collection<ParamMeta> c;
  c.Set(prefix, StringPtr(&Filter, ParamMeta{.usage = "Filter output (one of auto, none, gzip; default auto)"}));
  c.Set(prefix + ".gzip.level",
        IntPtr(&FilterGzipLevel, ParamMeta{.usage = "Set the gzip compression level (requires filter=gzip)"}));
  return c;
}

void FilterWriter::ApplyDefaults() {
  if (!Filter) Filter = "auto";
  // Needs the filter default set above. With "none" the level stays unset.
  if ((*Filter == "auto" || *Filter == "gzip") && !FilterGzipLevel) FilterGzipLevel = -1;
}

Result<> FilterWriter::ResolveWriterEncoding(std::shared_ptr<OutputStream> stream, CloserFunc closer,
                                             const std::function<std::optional<std::string>()>& hint,
                                             const ReplaceWriterFunc& replace) const {
  const std::string configured = Filter.value_or("auto");
  std::string name = configured;
  if (name == "none") return {};
  if (name == "auto") {
    std::optional<std::string> found = hint();
    if (!found) return {};
    name = *found;
  }
  if (name != "gzip") return Fail("unknown filter " + Quote(configured));
  auto encoder = GzipEncoder::Create(std::move(stream), FilterGzipLevel.value_or(-1));
  if (!encoder) return Fail(encoder.error().Wrap("filter[=gzip]"));
  std::shared_ptr<GzipEncoder> enc = *encoder;
  // The encoder must finish first, as its last output goes into the stream that the underlying
  // closer flushes. Capturing `enc` keeps it alive after the writer has dropped its body.
  replace(enc, [enc, closer = std::move(closer)]() -> Result<> {
    if (auto r = enc->Close(); !r) return r;
    if (closer) return closer();
    return {};
  });
  return {};
}

}  // namespace kelvane::rdfio

// Parameter strings (newline-separated key=value words) applied to the reader and writer
// parameter sets of the resource managers.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "rdfio/file_resource.h"
#include "rdfio/params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> strings;
  for (auto field : kelvane::fuzz::Split(data, size, '\n')) strings.emplace_back(field);
  for (auto make : {kelvane::rdfio::file::NewReaderParams, kelvane::rdfio::file::NewWriterParams}) {
    auto params = make();
    if (!kelvane::rdfio::LoadAndApplyParams(*params, strings)) continue;
    (void)params->NewParamsCollection().ExportKeyValues();
  }
  return 0;
}

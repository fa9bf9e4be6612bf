// Large service answers for the benchmarks: a processed dataset and a list of validation
// messages, shaped like what the service sends for a big page.
#pragma once

#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"

namespace kelvane::bench {

// A processed dataset of `statements` statements in two graphs, with source offsets and a
// warning on every 50th statement.
api::v1::Document_Process_Response MakeDataset(int statements);

// `count` validation messages of every severity, most of them scoped to a statement with
// its terms and source offsets, the rest to a resource or a service.
api::v1::Document_Validate_Response MakeValidateAnswer(int count);

}  // namespace kelvane::bench

// The dataset of a process answer in the JSON form of its message
// (Document_Process_Response.Dataset), written statement by statement as it is sent: the
// answer of a large document is never one message and one text in memory at once, as
// the protobuf JSON printer would make it.
#pragma once

#include "rdf/dataset.h"
#include "rdf/nquads.h"
#include "rdf/source_range.h"

namespace kelvane::server {

// Writes the dataset's JSON object to `write`; false when `write` refused a piece. Graphs
// come in order of first appearance, the default graph first; each statement with its
// places, formatted with `lines`.
bool WriteDatasetJson(const rdf::Dataset& dataset, const rdf::LineIndex& lines, const rdf::ByteWriter& write);

}  // namespace kelvane::server

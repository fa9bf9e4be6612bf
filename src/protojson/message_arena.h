// An arena for messages decoded from large answers: their many small parts are carved out of
// a few large blocks instead of one heap allocation each, and all freed at once.
#pragma once

#include <google/protobuf/arena.h>

namespace kelvane::protojson {

// Options for a google::protobuf::Arena that holds one large decoded message: blocks grow to
// tens of megabytes and come straight from the system, with huge pages asked for, so that
// filling them costs few page faults.
google::protobuf::ArenaOptions LargeMessageArenaOptions();

}  // namespace kelvane::protojson

// An arena for messages decoded from large answers: their many small parts are carved out of
// a few large blocks instead of one heap allocation each, and all freed at once.
#pragma once

#include <cstddef>
#include <memory>

#include <google/protobuf/arena.h>
#include <google/protobuf/message.h>

namespace kelvane::protojson {

// Options for a google::protobuf::Arena that holds one large decoded message: blocks grow to
// tens of megabytes and come straight from the system, with huge pages asked for, so that
// filling them costs few page faults.
google::protobuf::ArenaOptions LargeMessageArenaOptions();

// One message at a time of one type, for decoding many in turn. Next() gives an empty message
// on an arena of its own, which is emptied only once it has grown past its first block: a
// message left on the heap would free and allocate its nested messages again for each one
// (clearing deletes them), while here the parts that clearing keeps are reused and the others
// are carved out of memory already touched.
class ScratchMessage {
 public:
  explicit ScratchMessage(const google::protobuf::Descriptor* type);
  ~ScratchMessage();
  ScratchMessage(const ScratchMessage&) = delete;
  ScratchMessage& operator=(const ScratchMessage&) = delete;

  // An empty message of the type; the one Next() gave before is gone.
  google::protobuf::Message& Next();

 private:
  static constexpr size_t kFirstBlock = 256 << 10;

  const google::protobuf::Message* prototype_;
  std::unique_ptr<char[]> first_block_;  // not the arena's: kept over its resets
  google::protobuf::Arena arena_;
  google::protobuf::Message* message_ = nullptr;
};

}  // namespace kelvane::protojson

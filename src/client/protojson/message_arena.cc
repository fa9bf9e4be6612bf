#include "protojson/message_arena.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace kelvane::protojson {
namespace {

constexpr size_t kHugePage = 2 << 20;

void* AllocateBlock(size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Where the kernel gives huge pages on request only, this cuts the faults of filling the
  // block by a factor of 512; elsewhere it changes nothing.
  if (size >= 2 * kHugePage) (void)::madvise(p, size, MADV_HUGEPAGE);
  return p;
}

void FreeBlock(void* p, size_t size) { (void)::munmap(p, size); }

}  // namespace

google::protobuf::ArenaOptions LargeMessageArenaOptions() {
  google::protobuf::ArenaOptions options;
  options.start_block_size = 256 << 10;
  options.max_block_size = 32 << 20;
  options.block_alloc = AllocateBlock;
  options.block_dealloc = FreeBlock;
  return options;
}

namespace {

google::protobuf::ArenaOptions ScratchArenaOptions(char* first_block, size_t size) {
  google::protobuf::ArenaOptions options;
  options.initial_block = first_block;
  options.initial_block_size = size;
  return options;
}

}  // namespace

ScratchMessage::ScratchMessage(const google::protobuf::Descriptor* type)
    : prototype_(google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)),
      first_block_(new char[kFirstBlock]),
      arena_(ScratchArenaOptions(first_block_.get(), kFirstBlock)) {}

ScratchMessage::~ScratchMessage() = default;

google::protobuf::Message& ScratchMessage::Next() {
  if (message_ != nullptr && arena_.SpaceAllocated() <= kFirstBlock) {
    message_->Clear();
    return *message_;
  }
  // Past the first block: everything goes at once, the first block stays for what follows.
  if (message_ != nullptr) arena_.Reset();
  message_ = prototype_->New(&arena_);
  return *message_;
}

}  // namespace kelvane::protojson

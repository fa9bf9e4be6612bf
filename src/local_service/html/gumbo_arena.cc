#include "html/gumbo_arena.h"

#include <sys/mman.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define KELVANE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KELVANE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KELVANE_POISON(p, n) ((void)(p), (void)(n))
#define KELVANE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kelvane::html {

namespace {

// A slab allocator for one parse. gumbo makes millions of small objects (a node, an
// attribute, a name or a value each), for which malloc's per-block header and 32-byte
// minimum add a third, and whose frees take a fifth of the parse. Here every 64 KiB page
// holds blocks of one size (a multiple of 8 up to 256 bytes), written at the page's start,
// so a block needs no header of its own; a freed block is reused by the next of its size;
// larger blocks come from malloc one by one. Everything goes back at once: to the system
// with the arena, or to the arena for the next parse (Reset), which then fills the same
// regions again without the kernel's faults on fresh pages.
constexpr size_t kPage = 64 * 1024;
constexpr size_t kRegion = 4 * 1024 * 1024;  // pages are cut from regions this large
constexpr size_t kRegionAlign = 2 * 1024 * 1024;  // a huge page's
constexpr size_t kGrain = 8;
constexpr size_t kMaxSmall = 256;
constexpr size_t kPageHeader = 16;
constexpr uint32_t kLarge = 0xFFFFFFFF;

struct PageHeader {
  uint32_t block;  // the size of the page's blocks, or kLarge
};

// The head of a block of more than kMaxSmall bytes, alone at the start of its own page.
struct LargeBlock {
  PageHeader header;
  LargeBlock* prev;
  LargeBlock* next;
};
constexpr size_t kLargeHeader = 32;
static_assert(sizeof(LargeBlock) <= kLargeHeader);

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    FreeLargeBlocks();
    for (void* region : regions_) std::free(region);
  }

  // Gives back every block; the regions stay for the blocks that come next.
  void Reset() {
    FreeLargeBlocks();
    for (SizeClass& k : classes_) k = SizeClass{};
    region_next_ = region_end_ = nullptr;
    reused_ = 0;
  }

  void* Allocate(size_t size) {
    if (size > kMaxSmall) return AllocateLarge(size);
    if (size == 0) size = 1;
    const size_t c = (size - 1) / kGrain;
    const size_t block = (c + 1) * kGrain;
    SizeClass& k = classes_[c];
    char* p = k.free;
    if (p) {
      KELVANE_UNPOISON(p, sizeof(char*));
      k.free = *reinterpret_cast<char**>(p);
    } else {
      if (static_cast<size_t>(k.end - k.next) < block) {
        k.next = NewPage(static_cast<uint32_t>(block));
        k.end = k.next - kPageHeader + kPage;
      }
      p = k.next;
      k.next += block;
    }
    KELVANE_UNPOISON(p, size);
    return p;
  }

  void Free(void* ptr) {
    if (!ptr) return;
    char* p = static_cast<char*>(ptr);
    auto* page = reinterpret_cast<PageHeader*>(reinterpret_cast<uintptr_t>(p) & ~(kPage - 1));
    if (page->block == kLarge) return FreeLarge(reinterpret_cast<LargeBlock*>(page));
    SizeClass& k = classes_[page->block / kGrain - 1];
    KELVANE_UNPOISON(p, sizeof(char*));
    *reinterpret_cast<char**>(p) = k.free;
    KELVANE_POISON(p, page->block);
    k.free = p;
  }

 private:
  struct SizeClass {
    char* free = nullptr;  // freed blocks, each holding the next
    char* next = nullptr;  // the unused rest of the class's newest page
    char* end = nullptr;
  };

  // Out of memory is fatal here, as it is for gumbo with malloc (it does not check).
  static void* Must(void* p) {
    if (!p) std::abort();
    return p;
  }

  void FreeLargeBlocks() {
    while (large_) {
      LargeBlock* next = large_->next;
      std::free(large_);
      large_ = next;
    }
  }

  char* NewPage(uint32_t block) {
    if (static_cast<size_t>(region_end_ - region_next_) < kPage) {
      if (reused_ < regions_.size()) {
        region_next_ = static_cast<char*>(regions_[reused_]);
      } else {
        region_next_ = static_cast<char*>(Must(std::aligned_alloc(kRegionAlign, kRegion)));
        // Whole regions are filled in turn: huge pages spare the kernel a fault per 4 KiB.
        madvise(region_next_, kRegion, MADV_HUGEPAGE);
        regions_.push_back(region_next_);
      }
      ++reused_;
      region_end_ = region_next_ + kRegion;
    }
    char* page = region_next_;
    region_next_ += kPage;
    reinterpret_cast<PageHeader*>(page)->block = block;
    KELVANE_POISON(page + kPageHeader, kPage - kPageHeader);
    return page + kPageHeader;
  }

  void* AllocateLarge(size_t size) {
    const size_t total = (kLargeHeader + size + kPage - 1) / kPage * kPage;
    auto* b = static_cast<LargeBlock*>(Must(std::aligned_alloc(kPage, total)));
    b->header.block = kLarge;
    b->prev = nullptr;
    b->next = large_;
    if (large_) large_->prev = b;
    large_ = b;
    return reinterpret_cast<char*>(b) + kLargeHeader;
  }

  void FreeLarge(LargeBlock* b) {
    if (b->prev) b->prev->next = b->next;
    else large_ = b->next;
    if (b->next) b->next->prev = b->prev;
    std::free(b);
  }

  SizeClass classes_[kMaxSmall / kGrain];
  std::vector<void*> regions_;
  size_t reused_ = 0;  // the regions in use since the last Reset
  char* region_next_ = nullptr;
  char* region_end_ = nullptr;
  LargeBlock* large_ = nullptr;
};

}  // namespace

struct GumboParser::State {
  Arena arena;
};

namespace {

// Debian's gumbo keeps its assertions, and a few pages of tables with SVG or MathML inside
// fail them: abort() would end the service for one page. A parse on this thread marks where
// to come back to, and the SIGABRT handler jumps there: glibc's abort() has then given its
// lock back, and everything gumbo made is in the arena, which the next parse resets. An
// abort anywhere else goes on to the handler that was there before.
thread_local sigjmp_buf* t_in_gumbo = nullptr;
struct sigaction g_previous_abort;
// A sanitizer's report of our own code (the allocator runs inside gumbo's parse) ends in
// abort() too, and must end the process.
volatile std::sig_atomic_t g_sanitizer_dying = 0;

extern "C" void OnAbort(int signal) {
  if (sigjmp_buf* back = t_in_gumbo; back && !g_sanitizer_dying) {
    t_in_gumbo = nullptr;
    siglongjmp(*back, 1);
  }
  sigaction(SIGABRT, &g_previous_abort, nullptr);
  raise(signal);
}

void CatchGumboAborts() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction on_abort {};
    on_abort.sa_handler = OnAbort;
    sigemptyset(&on_abort.sa_mask);
    sigaction(SIGABRT, &on_abort, &g_previous_abort);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback([] { g_sanitizer_dying = 1; });
#endif
  });
}

// gumbo's parse, or null when it failed one of its assertions. No C++ object lives in this
// frame, so the jump back skips no destructor.
GumboOutput* GuardedParse(const GumboOptions* options, std::string_view text) {
  sigjmp_buf back;
  if (sigsetjmp(back, 1) != 0) return nullptr;
  t_in_gumbo = &back;
  GumboOutput* out = gumbo_parse_with_options(options, text.data(), text.size());
  t_in_gumbo = nullptr;
  return out;
}

}  // namespace

GumboParser::GumboParser() : state_(std::make_unique<State>()) { CatchGumboAborts(); }

GumboParser::~GumboParser() = default;

const GumboOutput* GumboParser::Parse(std::string_view text) {
  Arena& arena = state_->arena;
  arena.Reset();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are not reported, so do not collect them
  options.allocator = [](void* a, size_t size) { return static_cast<Arena*>(a)->Allocate(size); };
  options.deallocator = [](void* a, void* p) { static_cast<Arena*>(a)->Free(p); };
  options.userdata = &arena;
  const GumboOutput* out = GuardedParse(&options, text);
  failed_ = failed_ || out == nullptr;
  return out;
}

}  // namespace kelvane::html

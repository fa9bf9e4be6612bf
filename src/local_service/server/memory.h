// How the local service uses the C library's allocator.
#pragma once

#include <cstddef>

namespace kelvane::server {

// A large page takes a few hundred MB in small pieces, all freed when its answer is sent.
// By default glibc gives that memory back after each request, so every request paid again
// for faulting it in (on a 5 MB page, about as long as the work itself). This keeps up to
// `keep` bytes of freed memory in each of at most `arenas` arenas (one per worker, so that
// the workers do not queue on one arena's lock: with a single arena, 15 workers ran a
// burst of uploads twelve times slower), so the next request is served from memory already
// mapped. Call it before any thread starts.
void KeepFreedMemory(size_t arenas, size_t keep);

// Gives the freed memory the arenas keep back to the system, for when no work is running:
// what they keep between bursts otherwise grows with the holes between live blocks.
void ReleaseFreedMemory();

}  // namespace kelvane::server

// How the local service uses the C library's allocator.
#pragma once

namespace kelvane::server {

// A large page takes a few hundred MB in small pieces, all freed when its answer is sent.
// By default glibc gives that memory back after each request, and each worker thread draws
// from an arena of its own, so every request paid again for faulting it in (on a 5 MB page,
// about as long as the work itself). This sets one arena that keeps up to 512 MiB of freed
// memory, so the next request is served from memory already mapped. Call it before any
// thread starts.
void KeepFreedMemory();

}  // namespace kelvane::server

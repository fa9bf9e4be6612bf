// Memory hints for large buffers that are filled once from start to end.
#pragma once

#include <cstddef>

namespace kelvane {

// Asks the kernel for huge pages over the 2 MiB pages that lie wholly inside
// [data, data + bytes): filling such a buffer then takes one page fault per 2 MiB instead of
// one per 4 KiB. Only where the kernel offers huge pages on request; a hint, never an error.
// Buffers under 8 MiB are left alone.
void PreferHugePages(const void* data, size_t bytes);

}  // namespace kelvane

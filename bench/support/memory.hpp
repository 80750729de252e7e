#pragma once

namespace kelo::bench {

/// The process's resident memory now, in KiB.
long residentKiB();

/// The heap's bytes in use now, in KiB: what is allocated and not freed, the driver's buffers
/// included, without the freed memory the allocator keeps resident.
long heapInUseKiB();

/// The process's peak resident memory so far, in KiB.
long peakResidentKiB();

} // namespace kelo::bench

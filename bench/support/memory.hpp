#pragma once

namespace kelo::bench {

/// The process's resident memory now, in KiB.
long residentKiB();

/// The process's peak resident memory so far, in KiB.
long peakResidentKiB();

} // namespace kelo::bench

#pragma once

#include <cstddef>

namespace kelo::bench {

/// Counts the bytes handed to OpenGL for buffers while it lives: glBufferData with data,
/// glBufferSubData, and every range mapped with glMapBufferRange, counted as written. It puts
/// counting functions in place of OpenGL's and its destructor puts OpenGL's back, so only one
/// lives at a time.
class UploadCount {
public:
    /// Starts counting from zero.
    UploadCount();
    ~UploadCount();

    UploadCount(const UploadCount&) = delete; // one set of counting functions in place
    UploadCount& operator=(const UploadCount&) = delete;

    /// The bytes counted so far.
    std::size_t bytes() const;
};

} // namespace kelo::bench

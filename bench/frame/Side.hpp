#pragma once

namespace kelo::bench {

/// One side of the comparison: the objects that draw a scene, built for one run and then asked for
/// frames until the run ends.
class Side {
public:
    virtual ~Side() = default;

    /// Draws one whole frame into the window and swaps its buffers.
    virtual void frame() = 0;
};

} // namespace kelo::bench

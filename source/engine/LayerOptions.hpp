#pragma once

namespace kelo {

/// How a layer made with options draws. The defaults keep a software rasteriser on its fast path:
/// a BGRA colour texture with no depth or stencil, and no texture at all when the layer can draw
/// straight into the window.
struct LayerOptions {
    /// A depth-stencil buffer in the layer's framebuffer, for groups that test depth or stencil.
    bool depthStencil = false;
    /// Drawn straight into the window in its order, with the same picture, whenever nothing needs
    /// a picture of its own: no effect on it or on a layer above, and its size the window's.
    bool direct = true;
};

} // namespace kelo

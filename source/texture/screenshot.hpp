#pragma once

#include <kelo/texture/TextureBuffer.hpp>

namespace kelo {

class Window;

/// The `width` × `height` pixels at the lower left corner of the framebuffer bound for reading,
/// in `format` (GL_RGB or GL_RGBA), top row first as a picture file holds them: the one read-back
/// of pictures from OpenGL. Leaves the pack alignment as it found it.
TextureBuffer read_pixels(int width, int height, unsigned int format);

/// The window's picture, top row first, in GL_RGB, at the framebuffer's size: what its back
/// buffer holds, which is the frame being drawn until the swap and, after it, the frame just
/// shown where the driver keeps the back buffer across swaps (Mesa's does; OpenGL does not
/// promise it). Makes the window's context current, and leaves it so; an empty picture before
/// `open`.
TextureBuffer screenshot(const Window& window);

} // namespace kelo

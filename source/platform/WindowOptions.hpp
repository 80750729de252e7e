#pragma once

namespace kelo {

/// What to ask of a window, its OpenGL context and its frame pacing. The defaults are GLFW's own
/// and the three-argument `open`'s, so default options make the same window as no options.
struct WindowOptions {
    /// The kind of context asked for; `Any` takes what the driver makes without a profile.
    enum class Profile { Any, Core, Compatibility };

    /// The lowest OpenGL version the context must offer; 1.0 asks for none. Drivers may give a
    /// later version compatible with it.
    int versionMajor = 1;
    int versionMinor = 0;
    /// `Core` and `Compatibility` need a version of 3.2 or later.
    Profile profile = Profile::Any;
    /// Leaves out everything the version deprecates (GL_QUADS among it); needs 3.0 or later.
    bool forwardCompatible = false;
    /// A debug context, which reports every error through debug output.
    bool debug = false;
    /// The window's own depth and stencil buffers; the engine draws into neither, so 0 and 0 save
    /// their memory and their clears.
    int depthBits = 24;
    int stencilBits = 8;
    /// Whether a swap waits for the screen's vertical blank; without, it does not.
    bool verticalSync = false;
    /// The most frames per second `Window::swapBuffers` lets through, by sleeping before the
    /// swap; 0 for no cap.
    double frameRateCap = 0.0;
    /// Whether the user can resize the window.
    bool resizable = true;

    /// When the window is headless: an OpenGL context with a framebuffer of the window's size
    /// and no display at all, which takes no input; `WithoutDisplay` only when no display can be
    /// opened, as on a server.
    enum class Headless { Never, Always, WithoutDisplay };
    Headless headless = Headless::Never;
};

} // namespace kelo

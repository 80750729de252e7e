#pragma once

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/buffer/VertexArray.hpp>
#include <kelo/shader/Program.hpp>

#include <glm/glm.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelo {

class Texture;

/// A user's fragment programs run over a layer's picture where the window's pass lays it: one
/// pass, or a chain whose passes each read the one before through two ping-pong targets of the
/// layer's size. A pass's file is GLSL with no version line (the engine puts its context's first,
/// then `#line 1`, so a compiler's line numbers are the file's) and may use:
/// - `in vec2 vUv`: 0 to 1 over the layer from its lower left corner;
/// - `uniform sampler2D uInput`: the output of the pass before, the layer's picture for the first;
/// - `uniform sampler2D uLayer`: the layer's picture;
/// - `uniform sampler2D uBelow[8]` and `uniform int uBelowCount`: the pictures of the off-screen
///   layers below, nearest first, at most 8;
/// - `uniform vec2 uSize`: the layer's size in pixels; `uniform float uTime`: seconds.
/// Pictures hold colour multiplied by alpha, and the last pass's output is laid over the window
/// as such: a pass that outputs `texture(uInput, vUv)` shows the layer as it shows without one.
class Effect {
public:
    /// The most pictures of layers below that a pass sees.
    static constexpr std::size_t MaxBelow = 8;

    /// One pass, the fragment program in the file at `pass`.
    explicit Effect(const std::filesystem::path& pass);
    /// The passes in order. Throws std::invalid_argument for none, std::runtime_error naming a
    /// file that cannot be read, and error::shader_error naming the file (and the line, in the
    /// compiler's log) of a pass that does not compile or link; the files are all read first.
    explicit Effect(const std::vector<std::filesystem::path>& passes);

    Effect(const Effect&) = delete; // one owner per GL name
    Effect& operator=(const Effect&) = delete;
    /// Takes `other`'s programs and targets; `other` is left only to be destroyed or assigned to.
    Effect(Effect&& other) noexcept = default;
    Effect& operator=(Effect&& other) noexcept = default;

    /// How many passes run.
    std::size_t passes() const { return m_passes.size(); }
    /// The time the passes see: `seconds` from now on, or, with nothing, the seconds since the
    /// effect was made (the default).
    void setTime(std::optional<float> seconds) { m_fixedTime = seconds; }

    /// Runs every pass but the last over `picture` into the effect's own targets, made again at
    /// the picture's size when it changes. `below` are the pictures of the layers below it,
    /// lowest first. Leaves the last target bound and the blending off.
    void prepare(const Texture& picture,
                 std::span<const std::reference_wrapper<const Texture>> below) const;
    /// Runs the last pass into the pass under way, its output laid over what is there as colour
    /// multiplied by alpha, then sets the engine's blending again (`RenderTarget::Blend`). Call
    /// `prepare` with the same pictures first.
    void finish(const Texture& picture,
                std::span<const std::reference_wrapper<const Texture>> below) const;

private:
    /// Draws the pass of `program` over the bound target, reading `input`.
    void run(const Program& program, const Texture& input, const Texture& picture,
             std::span<const std::reference_wrapper<const Texture>> below) const;

    std::vector<std::unique_ptr<Program>> m_passes;
    // No buffer: the vertex index places the corners.
    std::unique_ptr<VertexArray> m_quad = std::make_unique<VertexArray>(false);
    mutable std::array<std::unique_ptr<FrameBuffer>, 2> m_targets;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::optional<float> m_fixedTime;
    // This frame's time and picture size, the same for every pass.
    mutable float m_time = 0.0f;
    mutable glm::vec2 m_size{0.0f};
};

} // namespace kelo

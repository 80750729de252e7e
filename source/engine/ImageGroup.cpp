#include <kelo/engine/ImageGroup.hpp>

#include <kelo/engine/Quads.hpp>
#include <kelo/engine/array_generator.hpp>
#include <kelo/engine/quad_primitive.hpp>
#include <kelo/engine/quad_texel.hpp>
#include <kelo/scene/Camera.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/shader/shader_directory.hpp>
#include <kelo/texture/read_alpha.hpp>

#include <algorithm>
#include <optional>
#include <span>

namespace kelo {
namespace {

// What the image shaders can take in one draw call.
constexpr std::size_t MaxInstances = 124;
constexpr std::size_t MaxTextures = 8;

// How many images ahead of the one it gathers a draw fetches into the caches: from 10,000
// images on, the images no longer fit in them, and waiting for each one in turn was most of
// the draw's own time.
constexpr std::size_t Ahead = 8;

/// Starts loading every line of `image`, which a draw reads nearly all of: the texture, the
/// model matrix and the flag that says whether the matrix is up to date.
void fetch(const Image& image) {
    const auto* const bytes = reinterpret_cast<const char*>(&image);
    for (std::size_t line = 0; line < sizeof(Image); line += 64) {
        __builtin_prefetch(bytes + line);
    }
    __builtin_prefetch(bytes + sizeof(Image) - 1);
}

} // namespace

ImageGroup::ImageGroup()
    : m_quad(std::make_unique<Mesh>(Quads::Layout(), Quads::Vertices().size(), EditMode::Static)),
      m_program(Program::Shared(shaderDirectory() / "Image-Instanced-Fat.vert",
                                shaderDirectory() / "Texture-Fat.frag")) {
    m_quad->buffer << Quads::Vertices();
    m_batchTextures.reserve(MaxTextures);
    m_batchModels.reserve(MaxInstances);
    m_batchSlots.reserve(MaxInstances);
}

void ImageGroup::add(const Image& image) {
    m_images->insert(image);
}

void ImageGroup::remove(const Image& image) {
    m_images->erase(image);
}

void ImageGroup::clear() {
    m_images->clear();
    m_alphas.clear();
}

const Image* ImageGroup::pick(glm::vec2 point, float threshold) const {
    // Every image whose quad holds the point, with where it lies on the quad, in drawing order.
    m_candidates.clear();
    m_images->forEachRun([&](std::span<const Image* const> run) {
        for (const Image* image : run) {
            const glm::mat4& model = image->transformation().model();
            if (const std::optional<glm::vec2> at = quad_coordinates(
                    glm::vec2(model[3]), glm::vec2(model[0]), glm::vec2(model[1]), point)) {
                m_candidates.emplace_back(image, *at);
            }
        }
    });
    for (auto candidate = m_candidates.rbegin(); candidate != m_candidates.rend(); ++candidate) {
        const Texture& texture = candidate->first->texture();
        auto found = m_alphas.find(texture.identifier());
        if (found == m_alphas.end()) {
            const auto width = static_cast<std::size_t>(texture.width());
            found =
                m_alphas.emplace(texture.identifier(), Alpha{texture, width, read_alpha(texture)})
                    .first;
        }
        const Alpha& alpha = found->second;
        if (alpha.width == 0) {
            continue;
        }
        const std::size_t x = nearest_texel(0, alpha.width, candidate->second.x);
        const std::size_t y =
            nearest_texel(0, alpha.bytes.size() / alpha.width, candidate->second.y);
        if (static_cast<float>(alpha.bytes[y * alpha.width + x]) / 255.0f > threshold) {
            return candidate->first;
        }
    }
    return nullptr;
}

void ImageGroup::draw(const Window&, const Camera& camera,
                      const std::vector<std::reference_wrapper<const Texture>>&) const {
    m_quad->array.bind();
    m_program->use();
    emptyBatch(); // a draw that threw at a flush leaves its batch behind
    m_images->forEachRun([&](std::span<const Image* const> run) {
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (i + Ahead < run.size()) {
                fetch(*run[i + Ahead]);
            }
            gather(*run[i], camera);
        }
    });
    if (!m_batchTextures.empty()) {
        flush(camera);
    }
}

void ImageGroup::gather(const Image& image, const Camera& camera) const {
    const Texture& texture = image.texture();
    auto found = std::find(m_batchTextures.begin(), m_batchTextures.end(), texture.identifier());
    if (m_batchModels.size() == MaxInstances ||
        (found == m_batchTextures.end() && m_batchTextures.size() == MaxTextures)) {
        flush(camera);
        emptyBatch();
        found = m_batchTextures.end();
    }
    const auto slot = static_cast<int>(found - m_batchTextures.begin());
    if (found == m_batchTextures.end()) {
        m_batchTextures.push_back(texture.identifier());
        texture.bind(static_cast<unsigned int>(slot));
    }
    m_batchModels.push_back(image.transformation().model());
    m_batchModels.back()[3][2] = 0.0f; // depth orders the images, it does not place them
    m_batchSlots.push_back(slot);
}

void ImageGroup::flush(const Camera& camera) const {
    static const std::vector<int> uSampler = array_generator<int, 32>();
    m_program->setUniform("uProj", camera.projection());
    m_program->setUniform("uView", camera.view());
    m_program->setUniform("uSampler", uSampler);
    m_program->setUniform("uModel", m_batchModels);
    m_program->setUniform("uTextures", m_batchSlots);
    glDrawArraysInstanced(quad_primitive(), 0, static_cast<GLsizei>(m_quad->buffer.vertices()),
                          static_cast<GLsizei>(m_batchModels.size()));
}

void ImageGroup::emptyBatch() const {
    m_batchTextures.clear();
    m_batchModels.clear();
    m_batchSlots.clear();
}

} // namespace kelo

#pragma once

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/texture/Texture.hpp>

#include "support/GlQueries.hpp"

#include <GL/glew.h>

#include <array>
#include <functional>
#include <vector>

namespace kelo::test {

/// What a draw group saw when it was asked to draw.
struct DrawCall {
    int group = 0; ///< the recording group's number
    const Camera* camera = nullptr;
    const void* list = nullptr;   ///< the texture list object
    std::vector<GLuint> textures; ///< the names in the texture list, in order
    GLuint target = 0;            ///< the colour texture of the bound framebuffer, 0 for the window
    std::array<GLint, 4> viewport{};
};

/// A draw group that draws nothing and appends what it was handed to a log shared by several
/// groups, so that their order shows.
class RecordingGroup final : public DrawGroup {
public:
    RecordingGroup(std::vector<DrawCall>& log, int number) : m_log(log), m_number(number) {}

    void draw(const Window&, const Camera& camera,
              const std::vector<std::reference_wrapper<const Texture>>& textures) const override {
        DrawCall call{m_number, &camera, &textures, {}, 0, {}};
        for (const Texture& texture : textures) {
            call.textures.push_back(texture.identifier());
        }
        if (binding(GL_FRAMEBUFFER_BINDING) != 0) {
            call.target = static_cast<GLuint>(
                attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
        }
        call.viewport = viewport();
        m_log.push_back(call);
    }

private:
    std::vector<DrawCall>& m_log;
    int m_number = 0;
};

} // namespace kelo::test

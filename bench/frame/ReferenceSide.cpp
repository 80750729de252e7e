/*
 * Draws the scene with plain OpenGL calls. The constructor picks one of three geometry builders,
 * which fill the same program and vertex array members, then makes the layer, the effect's passes
 * if the scene has any, and the blend state. A frame clears, moves images if asked, issues the
 * draw that fits the builder, and brings the layer to the window through the effect or the
 * composite. Much GL state is set once and carried between frames, so a change to it inside a
 * frame has to be undone.
 */
#include "frame/ReferenceSide.hpp"
#include "support/shaders.hpp"

#include <kelo/engine/Quads.hpp>
#include <kelo/engine/array_generator.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/scene/Transformable.hpp>
#include <kelo/scene/View.hpp>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelo::bench {
namespace {

// Corner p of instance i covers the pixels from its place to its place + the scene's size.
const char* const imageVertex = R"(#version 330
layout(location = 0) in vec2 corner;
layout(location = 1) in vec3 instance; // x, y, picture
uniform vec2 uWindow;
uniform vec2 uSize;
out vec3 texel;
void main() {
    texel = vec3(corner, instance.z);
    gl_Position = vec4((instance.xy + uSize * corner) / uWindow * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The vertex array's quads come placed: a corner's window pixel and its texel.
const char* const quadVertex = R"(#version 330
layout(location = 0) in vec2 position;
layout(location = 1) in vec3 corner; // u, v, picture
uniform vec2 uWindow;
out vec3 texel;
void main() {
    texel = corner;
    gl_Position = vec4(position / uWindow * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const imageFragment = R"(#version 330
uniform sampler2DArray uPictures;
in vec3 texel;
out vec4 colour;
void main() { colour = texture(uPictures, texel); }
)";

// A full-window quad from the vertex index alone: no buffer to bind.
const char* const compositeVertex = R"(#version 330
void main() {
    gl_Position = vec4(float(gl_VertexID & 1) * 2.0 - 1.0, float(gl_VertexID >> 1) * 2.0 - 1.0,
                       0.0, 1.0);
}
)";

// The layer holds colour already multiplied by coverage; dividing it out lets the one blend
// function set at construction lay the layer over the window's clear colour.
const char* const compositeFragment = R"(#version 330
uniform sampler2D uLayer;
out vec4 colour;
void main() {
    vec4 layer = texelFetch(uLayer, ivec2(gl_FragCoord.xy), 0);
    colour = vec4(layer.a > 0.0 ? layer.rgb / layer.a : vec3(0.0), layer.a);
}
)";

// The batched mode's other fragment stage: one sample, from the unit the slot names.
const char* const indexedFragment = R"(#version 400 core
in vec2 vTexCoord;
flat in int vSlot;
uniform sampler2D uSampler[32];
out vec4 fragColor;
void main() { fragColor = texture(uSampler[vSlot], vTexCoord); }
)";

// Batches bind units 0 to 7; the layer sits above them.
constexpr GLint LayerUnit = 8;

// What the engine's shaders take in one draw call.
constexpr std::size_t MaxInstances = 124;
// Eight keeps a batch on units 0 to 7; a ninth texture would be bound over the layer on LayerUnit.
constexpr std::size_t MaxTextures = 8;

/// The text of one of the engine's shader files.
std::string engineShader(const std::string& name) {
    return fileText("assets/shaders/" + name);
}

/// An effect's source as a context of this machine compiles it.
std::string effectSource(const std::string& path) {
    // GLSL wants #version ahead of everything else, so the effect files carry none and get it
    // here. The #line directive restarts the count, so that a compile error gives the line as
    // numbered in the file.
    return "#version 330 core\n#line 1\n" + fileText(path);
}

} // namespace

// Batched wins over the vertex array, and instances are built when neither is asked for. m_count
// starts as the number of images, the instance count of the plain draw; buildQuads() replaces it
// with a number of vertices.
ReferenceSide::ReferenceSide(Window& window, const Scene& scene, Options options)
    : m_window(window), m_primitive(options.primitive), m_batched(options.batched),
      m_layered(options.layer), m_placedQuads(options.vertexArray),
      m_count(static_cast<GLsizei>(scene.images.size())) {
    m_compositeProgram = linkProgram(compositeVertex, compositeFragment);
    glUseProgram(m_compositeProgram);
    glUniform1i(glGetUniformLocation(m_compositeProgram, "uLayer"), LayerUnit);
    if (options.batched) {
        buildBatches(scene, options.indexedSamplers);
    } else if (options.vertexArray) {
        buildQuads(scene);
    } else {
        buildInstances(scene, options.moving);
    }
    if (options.moving) {
        m_moving = scene.moving;
        // The places at rest are kept apart, because move() overwrites x in the instance data and
        // would otherwise add each frame's sway to the last one's.
        for (const std::size_t image : m_moving) {
            m_movingX.push_back(scene.images[image].x);
        }
    }

    // The layer, as the engine builds it: a colour texture of the window's size from RGBA bytes,
    // or BGRA ones as its fast layers have, and unless measured without, a depth-stencil
    // renderbuffer.
    glActiveTexture(GL_TEXTURE0 + LayerUnit);
    glGenTextures(1, &m_layerTexture);
    glBindTexture(GL_TEXTURE_2D, m_layerTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, scene.width, scene.height, 0,
                 options.bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter reads mipmaps, and a texture with level 0 alone would count as
    // incomplete under it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &m_layer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_layer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_layerTexture, 0);
    if (options.depthStencil) {
        glGenRenderbuffers(1, &m_depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, scene.width, scene.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  m_depthStencil);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw std::runtime_error("reference layer is incomplete");
    }
    if (!scene.effect.empty()) {
        buildEffect(scene);
    }

    // Another side may have run before: set every state the frames rely on.
    glViewport(0, 0, scene.width, scene.height);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Colour is weighted by alpha but alpha by one, so the layer ends up with premultiplied colour
    // and true coverage. A white texel of alpha 0.5 over the cleared layer gives colour 0.5 and
    // alpha 0.5; weighted like colour, alpha would be 0.25. The composite divides 0.5 by 0.5 back
    // to 1, and this function then lays it over the window at half strength.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// All images share one unit quad, and each adds x, y and picture, 12 bytes. An attribute pointer
// records the buffer bound at that moment, so each buffer has to be bound before its pointer is
// set.
void ReferenceSide::buildInstances(const Scene& scene, bool keep) {
    m_imageProgram = linkProgram(imageVertex, imageFragment);
    glUseProgram(m_imageProgram);
    // The vertex shader turns pixels into clip space with this: in a window 1280 wide, pixel 320
    // lands at 320 / 1280 * 2 - 1 = -0.5. For y, pixel 0 is the bottom edge.
    glUniform2f(glGetUniformLocation(m_imageProgram, "uWindow"), scene.width, scene.height);
    glUniform2f(glGetUniformLocation(m_imageProgram, "uSize"), scene.drawnWidth, scene.drawnHeight);
    glUniform1i(glGetUniformLocation(m_imageProgram, "uPictures"), 0);

    // The corners in the order each primitive walks them.
    const std::array<float, 8> quad = {0, 0, 1, 0, 1, 1, 0, 1};
    // A strip builds its second triangle from the last three corners, so it zigzags where GL_QUADS
    // goes round the edge. Both arrays hold 8 floats, so one sizeof serves either.
    const std::array<float, 8> strip = {0, 0, 1, 0, 0, 1, 1, 1};
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glGenBuffers(1, &m_corners);
    glBindBuffer(GL_ARRAY_BUFFER, m_corners);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad),
                 m_primitive == GL_QUADS ? quad.data() : strip.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    std::vector<float> instances;
    instances.reserve(scene.images.size() * 3);
    for (const Scene::Image& image : scene.images) {
        instances.insert(instances.end(), {image.x, image.y, static_cast<float>(image.picture)});
    }
    glGenBuffers(1, &m_instances);
    glBindBuffer(GL_ARRAY_BUFFER, m_instances);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(float)),
                 instances.data(), GL_STATIC_DRAW);
    if (keep) {
        m_instanceData = std::move(instances);
    }
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Steps attribute 1 once per instance; with the default divisor of 0 it would step with each
    // corner, and one quad would mix the places of four images.
    glVertexAttribDivisor(1, 1);

    buildPictureArray(scene);
}

// Bakes the final pixel of each corner into the buffer, so a plain glDrawArrays needs no
// instancing. An image at (100, 50) drawn 32 x 32 gets corners (100, 50), (132, 50), (132, 82) and
// (100, 82), and takes 4 x 20 = 80 bytes.
void ReferenceSide::buildQuads(const Scene& scene) {
    m_imageProgram = linkProgram(quadVertex, imageFragment);
    glUseProgram(m_imageProgram);
    glUniform2f(glGetUniformLocation(m_imageProgram, "uWindow"), scene.width, scene.height);
    glUniform1i(glGetUniformLocation(m_imageProgram, "uPictures"), 0);

    // Five floats a corner, the corners of each quad in the order GL_QUADS walks them.
    std::vector<float> vertices;
    vertices.reserve(scene.images.size() * 4 * 5);
    for (const Scene::Image& image : scene.images) {
        const auto picture = static_cast<float>(image.picture);
        for (const auto& [u, v] :
             {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}) {
            vertices.insert(vertices.end(), {image.x + u * scene.drawnWidth,
                                             image.y + v * scene.drawnHeight, u, v, picture});
        }
    }
    // From here on the count is of vertices, as glDrawArrays takes it: 1,000 images make 4,000.
    m_count = static_cast<GLsizei>(scene.images.size() * 4);
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glGenBuffers(1, &m_corners);
    glBindBuffer(GL_ARRAY_BUFFER, m_corners);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    buildPictureArray(scene);
}

// One array means no texture change between images, so a single call can draw them all; it needs
// pictures of one size. It stays bound to unit 0 even when the effect binds 2D textures there,
// because a unit keeps a separate binding for each target.
void ReferenceSide::buildPictureArray(const Scene& scene) {
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &m_pictures);
    glBindTexture(GL_TEXTURE_2D_ARRAY, m_pictures);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, scene.pictureWidth, scene.pictureHeight,
                 static_cast<GLsizei>(scene.pictures.size()), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t layer = 0; layer < scene.pictures.size(); ++layer) {
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(layer), scene.pictureWidth,
                        scene.pictureHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        scene.pictures[layer].data());
    }
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Prepares what drawBatches() replays. Matrices and slots of all batches lie end to end in
// m_models and m_slots, in scene order; a batch is a range of them plus the textures its slots
// refer to.
void ReferenceSide::buildBatches(const Scene& scene, bool indexedSamplers) {
    const std::string vertex = engineShader("Image-Instanced-Fat.vert");
    const std::string fragment = engineShader("Texture-Fat.frag");
    m_imageProgram =
        linkProgram(vertex.c_str(), indexedSamplers ? indexedFragment : fragment.c_str());
    m_projectionAt = glGetUniformLocation(m_imageProgram, "uProj");
    m_viewAt = glGetUniformLocation(m_imageProgram, "uView");
    m_samplerAt = glGetUniformLocation(m_imageProgram, "uSampler");
    m_modelAt = glGetUniformLocation(m_imageProgram, "uModel");
    m_slotAt = glGetUniformLocation(m_imageProgram, "uTextures");
    // The renderer's camera for a layer of the scene's size.
    const View view(0.0f, 0.0f, scene.width, scene.height, -10.0f, 10.0f);
    m_projection = view.projection();
    m_view = view.view();

    // The engine's quad: corner then texture coordinate, four floats a vertex.
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glGenBuffers(1, &m_corners);
    glBindBuffer(GL_ARRAY_BUFFER, m_corners);
    const std::vector<float>& quad = Quads::Vertices();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quad.size() * sizeof(float)), quad.data(),
                 GL_STATIC_DRAW);
    for (GLuint attribute = 0; attribute < 2; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                              reinterpret_cast<const void*>(attribute * 2 * sizeof(float)));
    }

    // The pictures as the engine stores them.
    m_textures.resize(scene.pictures.size());
    glGenTextures(static_cast<GLsizei>(m_textures.size()), m_textures.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t picture = 0; picture < m_textures.size(); ++picture) {
        glBindTexture(GL_TEXTURE_2D, m_textures[picture]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, scene.pictureWidth, scene.pictureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, scene.pictures[picture].data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }

    // The engine's batches, gathered in drawing order the way it gathers them.
    m_models.reserve(scene.images.size());
    m_slots.reserve(scene.images.size());
    m_batches.push_back({});
    for (const Scene::Image& image : scene.images) {
        const GLuint texture = m_textures[static_cast<std::size_t>(image.picture)];
        Batch* batch = &m_batches.back();
        auto slot = static_cast<std::size_t>(
            std::find(batch->textures.begin(), batch->textures.end(), texture) -
            batch->textures.begin());
        // A batch closes when it holds 124 images or when a new picture would be its ninth. 300
        // images of one picture make batches of 124, 124 and 52, starting at 0, 124 and 248. Only
        // the last batch is searched, which keeps the drawing order.
        if (batch->count == static_cast<GLsizei>(MaxInstances) ||
            (slot == batch->textures.size() && slot == MaxTextures)) {
            // The pointer is taken anew because emplace_back may move the batches. Slot 0 equals
            // the size of the new, empty texture list, so the check below adds the texture.
            batch = &m_batches.emplace_back(Batch{{}, m_models.size(), 0});
            slot = 0;
        }
        if (slot == batch->textures.size()) {
            batch->textures.push_back(texture);
        }
        Transformable model({image.x, image.y, 0.0f}, glm::vec3(0.0f));
        model.setScaling(scene.drawnWidth, scene.drawnHeight, 0.0f);
        m_models.push_back(model.model());
        m_slots.push_back(static_cast<GLint>(slot));
        ++batch->count;
    }
}

// Passes are linked in the order the scene lists them, which is the order drawEffect() runs them
// in. Two targets do for any number of passes, as each reads only the result just before it.
void ReferenceSide::buildEffect(const Scene& scene) {
    const std::string vertex = effectSource("assets/shaders/Effect.vert");
    for (const std::filesystem::path& file : scene.effect) {
        const std::string fragment = effectSource(file.string());
        const GLuint program = linkProgram(vertex.c_str(), fragment.c_str());
        m_passes.push_back(program);
        glUseProgram(program);
        // The first pass reads the layer, the others the target before; all on unit 0.
        glUniform1i(glGetUniformLocation(program, "uInput"), 0);
        glUniform2f(glGetUniformLocation(program, "uSize"), scene.width, scene.height);
        glUniform1f(glGetUniformLocation(program, "uTime"), 0.0f);
    }
    glGenTextures(2, m_targetTextures.data());
    glGenFramebuffers(2, m_targets.data());
    for (std::size_t i = 0; i < 2; ++i) {
        // Unit 8 is still active, so this takes the layer's place there. The composite, which
        // reads that unit, does not run when there are passes, and drawEffect() binds the layer on
        // unit 0 itself.
        glBindTexture(GL_TEXTURE_2D, m_targetTextures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, scene.width, scene.height, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, m_targets[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               m_targetTextures[i], 0);
    }
}

// Needs at least one pass, which frame() checks. With three, the first reads the layer and writes
// target 0, the second reads that and writes target 1, and the third reads target 1 and writes the
// window. With one, the loop is skipped and the layer goes straight to the window.
void ReferenceSide::drawEffect() const {
    glActiveTexture(GL_TEXTURE0);
    GLuint input = m_layerTexture;
    // The targets are never cleared, so a pass has to replace what is there; blended, it would mix
    // with an earlier result.
    glDisable(GL_BLEND);
    for (std::size_t i = 0; i + 1 < m_passes.size(); ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_targets[i % 2]);
        glUseProgram(m_passes[i]);
        glBindTexture(GL_TEXTURE_2D, input);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        input = m_targetTextures[i % 2];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(135.0f / 255.0f, 170.0f / 255.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The layer holds colour multiplied by coverage: laid over as it is.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_passes.back());
    glBindTexture(GL_TEXTURE_2D, input);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Puts back what the constructor set, since the next frame draws its images with it. With
    // GL_ONE left in place, a texel of alpha 0.5 would add its full colour instead of half.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// An instance is three floats with x first, so image 7 has its x at index 21; y and picture stay
// as built. The buffer goes up whole however few images moved: 1,000 images are 12,000 bytes.
void ReferenceSide::move() {
    for (std::size_t i = 0; i < m_moving.size(); ++i) {
        m_instanceData[m_moving[i] * 3] = m_movingX[i] + Scene::sway(m_moving[i], m_frame);
    }
    ++m_frame;
    glBindBuffer(GL_ARRAY_BUFFER, m_instances);
    glBufferSubData(GL_ARRAY_BUFFER, 0,
                    static_cast<GLsizeiptr>(m_instanceData.size() * sizeof(float)),
                    m_instanceData.data());
}

// Expects m_imageProgram in use, as glUniform writes to the current program. Projection, view and
// sampler units are the same for each batch and still sent every time, because those uploads are
// part of the cost being measured.
void ReferenceSide::drawBatches() const {
    static const std::vector<int> units = array_generator<int, 32>();
    for (const Batch& batch : m_batches) {
        for (std::size_t unit = 0; unit < batch.textures.size(); ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, batch.textures[unit]);
        }
        glUniformMatrix4fv(m_projectionAt, 1, GL_FALSE, glm::value_ptr(m_projection));
        glUniformMatrix4fv(m_viewAt, 1, GL_FALSE, glm::value_ptr(m_view));
        glUniform1iv(m_samplerAt, static_cast<GLsizei>(units.size()), units.data());
        glUniformMatrix4fv(m_modelAt, batch.count, GL_FALSE, glm::value_ptr(m_models[batch.first]));
        glUniform1iv(m_slotAt, batch.count, &m_slots[batch.first]);
        glDrawArraysInstanced(GL_QUADS, 0, 4, batch.count);
    }
}

// GL ignores the deletion of name 0, so objects the chosen mode did not make need no test. The
// context must still be current here.
ReferenceSide::~ReferenceSide() {
    glDeleteFramebuffers(2, m_targets.data());
    glDeleteTextures(2, m_targetTextures.data());
    for (const GLuint pass : m_passes) {
        glDeleteProgram(pass);
    }
    glDeleteTextures(static_cast<GLsizei>(m_textures.size()), m_textures.data());
    glDeleteRenderbuffers(1, &m_depthStencil);
    glDeleteFramebuffers(1, &m_layer);
    glDeleteTextures(1, &m_layerTexture);
    glDeleteTextures(1, &m_pictures);
    glDeleteBuffers(1, &m_instances);
    glDeleteBuffers(1, &m_corners);
    glDeleteVertexArrays(1, &m_vertexArray);
    glDeleteProgram(m_compositeProgram);
    glDeleteProgram(m_imageProgram);
}

void ReferenceSide::frame() {
    // Both programs run on the one vertex array and on textures bound once to units 0 and 1.
    glBindFramebuffer(GL_FRAMEBUFFER, m_layered ? m_layer : 0);
    // The layer starts transparent, so that uncovered pixels let the window's colour through
    // later. Drawn without a layer, the window is cleared to that same colour at once.
    if (m_layered) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        glClearColor(135.0f / 255.0f, 170.0f / 255.0f, 1.0f, 1.0f);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(m_imageProgram);
    if (!m_moving.empty()) {
        move();
    }
    if (m_batched) {
        drawBatches();
    } else if (m_placedQuads) {
        glDrawArrays(GL_QUADS, 0, m_count);
    } else {
        glDrawArraysInstanced(m_primitive, 0, 4, m_count);
    }

    if (!m_passes.empty()) {
        drawEffect();
    } else if (m_layered) {
        // The composite blends, so the window needs its background first; where the layer is
        // empty, its alpha of 0 leaves this colour showing.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(135.0f / 255.0f, 170.0f / 255.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(m_compositeProgram);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    m_window.swapBuffers();
}

} // namespace kelo::bench

/*
 * Compiles and links the shader files in a live OpenGL context and checks them in two ways. The
 * contract tests ask the linked program which uniforms and attributes it kept, then upload arrays
 * as large as the draw groups send. The drawing tests build geometry, textures and layers with raw
 * calls, draw, and compare pixels read back with colours worked out on the CPU. They share one
 * fixture, whose helpers record each name they create and leave it bound, so the active texture
 * unit and the order of binding matter. Its teardown puts the changed state back and deletes the
 * names.
 */
#include <kelo/engine/Plane.hpp>
#include <kelo/engine/Quads.hpp>
#include <kelo/engine/array_generator.hpp>
#include <kelo/engine/quad_primitive.hpp>
#include <kelo/shader/es_source.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <GL/glew.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

namespace kelo {
namespace {

using Rgba = std::array<int, 4>;

/// The bound framebuffer's pixel at (x, y), in ints so that colours can be computed.
Rgba pixel(int x, int y) {
    const test::Rgba bytes = test::pixel(x, y);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// The paths are relative, so the tests must run from a directory that holds the assets folder.
const char* const imageVertex = "assets/shaders/Image-Instanced-Fat.vert";
const char* const imageFragment = "assets/shaders/Texture-Fat.frag";
const char* const compositeVertex = "assets/shaders/FrameBuffer-Instanced.vert";
// WebGL2's twin of the composite, which its sampler arrays' constant indices ask for.
const char* const compositeFragmentEs = "assets/shaders/es/FrameBuffer-Instanced.frag";
// A browser compiles every shader as GLSL ES, the composite from its twin.
#ifdef __EMSCRIPTEN__
const char* const compositeFragment = compositeFragmentEs;
// Makes compile() translate each source to GLSL ES even where its caller leaves `es` false.
constexpr bool InBrowser = true;
#else
const char* const compositeFragment = "assets/shaders/FrameBuffer-Instanced.frag";
constexpr bool InBrowser = false;
#endif

// Sent whole to uSampler, whose element k then reads the texture unit named by entry k. The
// drawing tests bind texture k to unit k and so rely on entry k being k.
const std::vector<int> units = array_generator<int, 32>();

/// The shader file compiled as it is, or as GLSL ES 3.00 as the browser compiles it.
GLuint compile(GLenum stage, const char* path, bool es = false) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // Inserting rdbuf() reads the buffer directly and leaves the file stream's own flags alone, so
    // good() is still true after reading to the end. It is false when the file could not be
    // opened.
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    const std::string source = es || InBrowser ? es_source(text.str()) : text.str();
    // Points into `source`, which must stay alive until glShaderSource has copied the text.
    const char* const data = source.c_str();
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &data, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // A failed compile is recorded without stopping, and the shader is returned all the same. The
    // link that follows then fails too and adds its own log. Either log is cut to 1023 characters
    // and a terminator.
    if (status == 0) {
        std::array<char, 1024> log{};
        glGetShaderInfoLog(shader, log.size(), nullptr, log.data());
        ADD_FAILURE() << path << ": " << log.data();
    }
    return shader;
}

/// A program linked from two shader files, deleted with the object.
class LinkedProgram {
public:
    // The program name comes from the member's initialiser, which runs before this body, so there
    // is already a program to attach to. A failed link marks the test as failed but still leaves
    // an object whose destructor has a program to delete.
    LinkedProgram(const char* vertex, const char* fragment, bool es = false) {
        const GLuint stages[] = {compile(GL_VERTEX_SHADER, vertex, es),
                                 compile(GL_FRAGMENT_SHADER, fragment, es)};
        for (const GLuint stage : stages) {
            glAttachShader(m_identifier, stage);
            // Deleting an attached shader only marks it; OpenGL frees it once the program that
            // holds it is gone. No shader names need to be kept for the destructor.
            glDeleteShader(stage);
        }
        glLinkProgram(m_identifier);
        GLint status = 0;
        glGetProgramiv(m_identifier, GL_LINK_STATUS, &status);
        if (status == 0) {
            std::array<char, 1024> log{};
            glGetProgramInfoLog(m_identifier, log.size(), nullptr, log.data());
            ADD_FAILURE() << vertex << " + " << fragment << ": " << log.data();
        }
    }
    ~LinkedProgram() { glDeleteProgram(m_identifier); }

    // A copy would hold the same name, and the second destructor would delete a program already
    // deleted.
    LinkedProgram(const LinkedProgram&) = delete;
    LinkedProgram& operator=(const LinkedProgram&) = delete;

    GLuint identifier() const { return m_identifier; }
    // Gives -1 for a name that is not active, and OpenGL silently ignores uploads to location -1.
    // A misspelt or optimised-out uniform therefore shows up in the contract test or in wrong
    // pixels, not as an OpenGL error.
    GLint location(const char* name) const { return glGetUniformLocation(m_identifier, name); }

private:
    // Calls OpenGL during construction, so a context must be current before an object of this
    // class is made.
    GLuint m_identifier = glCreateProgram();
};

// What the linked program reports for one uniform. For an array, size is the highest element in
// use plus one, which can be less than the shader declares.
struct Active {
    GLenum type;
    GLint size;
    bool operator==(const Active&) const = default;
};

/// Active uniforms by name without the array suffix, as the engine's program table keys them.
std::map<std::string, Active> activeUniforms(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::map<std::string, Active> uniforms;
    for (GLuint i = 0; i < static_cast<GLuint>(count); ++i) {
        // Names are cut at 63 characters, so a longer uniform name would be stored under its
        // shortened form.
        std::array<char, 64> name{};
        Active active{};
        glGetActiveUniform(program, i, name.size(), nullptr, &active.size, &active.type,
                           name.data());
        const std::string full = name.data();
        // An array is reported as "uModel[0]" and stored as "uModel". Without a bracket find()
        // returns npos and substr() keeps the whole name.
        uniforms[full.substr(0, full.find('['))] = active;
    }
    return uniforms;
}

/// Active vertex attributes by location, built-in inputs left out.
std::map<GLint, GLenum> activeAttributes(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    std::map<GLint, GLenum> attributes;
    for (GLuint i = 0; i < static_cast<GLuint>(count); ++i) {
        std::array<char, 64> name{};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, i, name.size(), nullptr, &size, &type, name.data());
        // Inputs such as gl_InstanceID can be listed as active but have no location; they would
        // all land under key -1 and upset the comparison with the expected map.
        if (std::string_view(name.data()).starts_with("gl_")) {
            continue;
        }
        attributes[glGetAttribLocation(program, name.data())] = type;
    }
    return attributes;
}

// One uniform as the draw groups rely on it. `sent` may exceed `activeAtLeast`: OpenGL ignores
// array values uploaded past the last active element, so a sampler array trimmed to 8 still takes
// 32 values.
struct Uniform {
    std::string name;
    GLenum type;
    GLint activeAtLeast; // elements the shader must keep
    GLsizei sent;        // elements the draw group uploads in one call
};

struct ContractCase {
    const char* name;
    const char* vertex;
    const char* fragment;
    std::vector<Uniform> uniforms;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const ContractCase& contract, std::ostream* out) {
    *out << contract.name;
}

class ShaderContract : public test::GlTest, public testing::WithParamInterface<ContractCase> {};

TEST_P(ShaderContract, KeepsEveryUniformActiveWithItsTypeAndSize) {
    const LinkedProgram program(GetParam().vertex, GetParam().fragment);
    const std::map<std::string, Active> uniforms = activeUniforms(program.identifier());
    for (const Uniform& uniform : GetParam().uniforms) {
        const auto found = uniforms.find(uniform.name);
        // Must be an ASSERT: the checks below dereference `found`, which is not allowed for end().
        ASSERT_NE(found, uniforms.end()) << uniform.name << " is not active";
        EXPECT_EQ(found->second.type, uniform.type) << uniform.name;
        // A lower bound and not an exact size, because how far an array is trimmed depends on the
        // shader compiler.
        EXPECT_GE(found->second.size, uniform.activeAtLeast) << uniform.name;
    }
    // Compares the whole map, so an extra attribute fails as surely as a lacking one. Locations 0
    // and 1 as vec2 are also what geometry() feeds in the drawing tests.
    EXPECT_EQ(activeAttributes(program.identifier()),
              (std::map<GLint, GLenum>{{0, GL_FLOAT_VEC2}, {1, GL_FLOAT_VEC2}}));
}

// The debug output fails the test if OpenGL refuses any of the calls the draw groups make.
TEST_P(ShaderContract, AcceptsWhatTheDrawGroupSends) {
    const LinkedProgram program(GetParam().vertex, GetParam().fragment);
    glUseProgram(program.identifier());
    // Long enough for the largest `sent` in the table, 124. The vector is contiguous, so a pointer
    // to the first matrix serves for the full upload; a row that sends more needs more elements
    // here.
    const std::vector<glm::mat4> matrices(124, glm::mat4(1.0f));
    const std::vector<int> slots(124, 0);
    for (const Uniform& uniform : GetParam().uniforms) {
        const GLint location = program.location(uniform.name.c_str());
        // The declared type picks the upload call. Samplers and plain ints share glUniform1iv but
        // take different data: unit numbers for the samplers, zeros for the slots.
        switch (uniform.type) {
        case GL_FLOAT_MAT4:
            glUniformMatrix4fv(location, uniform.sent, GL_FALSE, glm::value_ptr(matrices[0]));
            break;
        case GL_SAMPLER_2D:
            glUniform1iv(location, uniform.sent, units.data());
            break;
        case GL_INT:
            glUniform1iv(location, uniform.sent, slots.data());
            break;
        case GL_UNSIGNED_INT:
            // Takes a single value and disregards `sent`, so this case fits scalar unsigned
            // uniforms only.
            glUniform1ui(location, 3u);
            break;
        default:
            // FAIL returns from the test body, so a row with a new uniform type needs its own case
            // here first.
            FAIL() << "no upload for the type of " << uniform.name;
        }
    }
    glUseProgram(0);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ShaderContract,
    testing::Values(ContractCase{"Image",
                                 imageVertex,
                                 imageFragment,
                                 {{"uProj", GL_FLOAT_MAT4, 1, 1},
                                  {"uView", GL_FLOAT_MAT4, 1, 1},
                                  {"uModel", GL_FLOAT_MAT4, 124, 124},
                                  {"uTextures", GL_INT, 124, 124},
                                  // a batch uses units 0 to 7; the group still sends all 32
                                  {"uSampler", GL_SAMPLER_2D, 8, 32}}},
                    ContractCase{"Composite",
                                 compositeVertex,
                                 compositeFragment,
                                 {{"uSampler", GL_SAMPLER_2D, 32, 32},
                                  {"uTexturesCount", GL_UNSIGNED_INT, 1, 1}}}),
    test::caseName<ContractCase>);

/// Draws with the shader files through raw OpenGL and deletes what it made afterwards.
class ShaderDrawing : public test::GlTest {
protected:
    // Returns to OpenGL's default blending and clear colour and to texture unit 0, so that the
    // next test doesn't inherit them. Textures left on other units need no unbinding, since
    // deleting a texture also removes it from the units of the current context. A test that made
    // nothing passes counts of zero, for which the pointers aren't read.
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glDeleteFramebuffers(static_cast<GLsizei>(m_framebuffers.size()), m_framebuffers.data());
        glDeleteTextures(static_cast<GLsizei>(m_textures.size()), m_textures.data());
        glDeleteBuffers(static_cast<GLsizei>(m_buffers.size()), m_buffers.data());
        glDeleteVertexArrays(static_cast<GLsizei>(m_arrays.size()), m_arrays.data());
        GlTest::TearDown();
    }

    /// A vertex array over the geometry's position and texture coordinate.
    GLuint geometry(const std::vector<float>& vertices) {
        GLuint array = 0;
        GLuint buffer = 0;
        glGenVertexArrays(1, &array);
        glGenBuffers(1, &buffer);
        // Recorded right after creation, so TearDown deletes the names even when the test ends
        // early.
        m_arrays.push_back(array);
        m_buffers.push_back(buffer);
        glBindVertexArray(array);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                     vertices.data(), GL_STATIC_DRAW);
        // Each vertex is four floats, 16 bytes: attribute 0 starts at byte 0 and attribute 1 at
        // byte 8. The call ties each attribute to the buffer bound at that moment, so the buffer
        // has to be bound before this loop.
        for (GLuint attribute = 0; attribute < 2; ++attribute) {
            glEnableVertexAttribArray(attribute);
            glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                                  reinterpret_cast<const void*>(attribute * 2 * sizeof(float)));
        }
        return array;
    }

    /// An RGBA texture, rows bottom first, sampled without filtering.
    GLuint texture(GLsizei width, GLsizei height, const std::vector<Rgba>& texels) {
        // The ints are narrowed to bytes here, so a channel outside 0 to 255 would wrap around.
        std::vector<unsigned char> bytes;
        for (const Rgba& texel : texels) {
            bytes.insert(bytes.end(), texel.begin(), texel.end());
        }
        GLuint name = 0;
        glGenTextures(1, &name);
        m_textures.push_back(name);
        // Binds to whichever unit is active and stays bound there, so callers choose the unit with
        // glActiveTexture first.
        glBindTexture(GL_TEXTURE_2D, name);
        // The default minifying filter wants mipmaps, and with only level 0 the texture would be
        // incomplete and could not be sampled properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Without texels only the storage is made and its contents are undefined, which is why the
        // composite test clears a layer before drawing on it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     bytes.empty() ? nullptr : bytes.data());
        return name;
    }

    /// A framebuffer the size of the window whose colour texture is returned; it stays bound.
    GLuint layer() {
        // No viewport is set in these tests, so the layer must be as large as the window for the
        // same viewport to cover it. The new texture also takes the active unit's binding.
        const GLuint colour = texture(360, 360, {});
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        m_framebuffers.push_back(framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        return colour;
    }

private:
    std::vector<GLuint> m_arrays;
    std::vector<GLuint> m_buffers;
    std::vector<GLuint> m_textures;
    std::vector<GLuint> m_framebuffers;
};

// Eight instances, each naming the unit of its slot, put where projection, view and model place
// them, each showing its 2 x 2 texture the right way up.
TEST_F(ShaderDrawing, ImageInstancesShowTheirSlotsTextureWhereTheirModelPutsThem) {
    // Named by place in the 2 x 2 texture: bottom right, top left and top right. The bottom left
    // texel carries the unit's own colour.
    const Rgba right{255, 0, 0, 255}, up{0, 255, 0, 255}, far{0, 0, 255, 255};
    // Gives each of the eight units a different colour, from (0, 255, 128) for unit 0 to (224, 31,
    // 128) for unit 7.
    const auto own = [](int unit) { return Rgba{32 * unit, 255 - 32 * unit, 128, 255}; };
    for (int unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        texture(2, 2, {own(unit), right, up, far});
    }
    const LinkedProgram program(imageVertex, imageFragment);
    glUseProgram(program.identifier());
    const GLuint array = geometry(Quads::Vertices());
    glBindVertexArray(array);
    std::vector<glm::mat4> models;
    std::vector<int> slots;
    for (int i = 0; i < 8; ++i) {
        const glm::mat4 place = glm::translate(glm::mat4(1.0f), glm::vec3(40 * i + 20, 100, 0));
        // The scale is multiplied on the right, so it acts on the vertex first and leaves the
        // translation alone. Instance 3 covers x 140 to 160 and y 100 to 120, which the view then
        // lifts to 150 to 170.
        models.push_back(glm::scale(place, glm::vec3(20, 20, 1)));
        // Reversed, so instance 0 must show unit 7. A shader that took the instance's number for
        // its slot would show the wrong colour.
        slots.push_back(7 - i);
    }
    // One unit is one pixel with the origin at the bottom left, so pixel positions can be read
    // straight off the model matrices.
    const glm::mat4 projection = glm::ortho(0.0f, 360.0f, 0.0f, 360.0f);
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(0, 50, 0));
    glUniformMatrix4fv(program.location("uProj"), 1, GL_FALSE, glm::value_ptr(projection));
    glUniformMatrix4fv(program.location("uView"), 1, GL_FALSE, glm::value_ptr(view));
    glUniformMatrix4fv(program.location("uModel"), 8, GL_FALSE, glm::value_ptr(models[0]));
    glUniform1iv(program.location("uTextures"), 8, slots.data());
    glUniform1iv(program.location("uSampler"), 32, units.data());
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArraysInstanced(quad_primitive(), 0, 4, 8);

    const Rgba none{0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        // The quad is 20 pixels wide and each texel covers 10 of them, so offsets 5 and 15 land
        // mid-texel. Instances stand 40 apart, which leaves a gap where x - 5 must still be clear.
        const int x = 40 * i + 20;
        const int y = 150;
        EXPECT_EQ(pixel(x + 5, y + 5), own(7 - i)) << "instance " << i;
        EXPECT_EQ(pixel(x + 15, y + 5), right) << "instance " << i;
        EXPECT_EQ(pixel(x + 5, y + 15), up) << "instance " << i;
        EXPECT_EQ(pixel(x + 15, y + 15), far) << "instance " << i;
        EXPECT_EQ(pixel(x - 5, y + 10), none) << "left of instance " << i;
        EXPECT_EQ(pixel(x + 10, y + 25), none) << "above instance " << i;
        EXPECT_EQ(pixel(x + 10, y - 5), none) << "below instance " << i;
    }
}

// An empty `layers` means no layer at all, while an empty list inside it means a layer that is
// cleared and never drawn on.
struct CompositeCase {
    const char* name;
    std::vector<std::vector<Rgba>> layers; // colours drawn over each whole layer, in order
};

void PrintTo(const CompositeCase& composite, std::ostream* out) {
    *out << composite.name;
}

class Composite : public ShaderDrawing, public testing::WithParamInterface<CompositeCase> {};

// The window must show every colour laid in order straight onto the clear colour, whichever
// layer drew it.
TEST_P(Composite, EqualsEveryLayerLaidOverTheClearColourInOrder) {
    const glm::vec4 clear(135 / 255.0f, 170 / 255.0f, 1.0f, 1.0f);
    // Follows the window's colour in doubles, so the expected value gathers no 8-bit rounding on
    // the way. Alpha is dropped and not compared.
    glm::dvec3 expected(clear);
    const LinkedProgram image(imageVertex, imageFragment);
    const GLuint quad = geometry(Quads::Vertices());
    const glm::mat4 identity(1.0f);
    // Stretches the quad from 0..1 to -1..1, so with identity projection and view it fills the
    // layer.
    const glm::mat4 whole =
        glm::scale(glm::translate(identity, glm::vec3(-1, -1, 0)), glm::vec3(2, 2, 1));
    const int slot = 0;
    glUseProgram(image.identifier());
    glBindVertexArray(quad);
    glUniformMatrix4fv(image.location("uProj"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix4fv(image.location("uView"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix4fv(image.location("uModel"), 1, GL_FALSE, glm::value_ptr(whole));
    glUniform1iv(image.location("uTextures"), 1, &slot);
    glUniform1iv(image.location("uSampler"), 32, units.data());
    glEnable(GL_BLEND);
    // Colour is weighted by its alpha, but alpha itself is added with factor one. Half red, 128 of
    // 255, on an empty layer leaves red 0.5 and alpha 0.5; with GL_SRC_ALPHA for both, alpha would
    // come out as 0.25. The layer thus holds premultiplied colour and its true coverage.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    std::vector<GLuint> layers;
    for (const std::vector<Rgba>& colours : GetParam().layers) {
        glActiveTexture(GL_TEXTURE0);
        layers.push_back(layer());
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const Rgba& colour : colours) {
            // Takes over unit 0 from the layer's own texture, which must not be sampled while it
            // is being drawn to.
            texture(1, 1, {colour});
            glDrawArraysInstanced(quad_primitive(), 0, 4, 1);
            const double alpha = colour[3] / 255.0;
            // Plain source-over, carried on across layers. In TwoHalfLayers the red channel starts
            // at 135, rises to about 195 under half red and falls to about 97 under half blue.
            expected = alpha * glm::dvec3(colour[0], colour[1], colour[2]) / 255.0 +
                       (1.0 - alpha) * expected;
        }
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const LinkedProgram composite(compositeVertex, compositeFragment);
    glUseProgram(composite.identifier());
    glBindVertexArray(geometry(Plane::Vertices()));
    for (std::size_t unit = 0; unit < layers.size(); ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        // Layer k goes to unit k, the bottom one first; on unit 0 it replaces the last colour
        // texture drawn.
        glBindTexture(GL_TEXTURE_2D, layers[unit]);
    }
    glUniform1iv(composite.location("uSampler"), 32, units.data());
    glUniform1ui(composite.location("uTexturesCount"), static_cast<GLuint>(layers.size()));
    glDrawArrays(quad_primitive(), 0, 4);

    // Each colour fills its whole layer, so one pixel in the middle speaks for all of them.
    const Rgba shown = pixel(180, 180);
    for (glm::length_t channel = 0; channel < 3; ++channel) {
        // Two levels of 255 leave room for rounding in the 8-bit layers and again in the window.
        EXPECT_NEAR(shown[static_cast<std::size_t>(channel)], 255.0 * expected[channel], 2.0)
            << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layers, Composite,
    testing::Values(CompositeCase{"NoLayer", {}}, CompositeCase{"NothingDrawn", {{}, {}}},
                    CompositeCase{"OneHalfRed", {{{255, 0, 0, 128}}}},
                    CompositeCase{"TwoHalfLayers", {{{255, 0, 0, 128}}, {{0, 0, 255, 128}}}},
                    CompositeCase{"OverlapWithinALayer",
                                  {{{0, 255, 0, 128}, {255, 0, 0, 64}}, {}, {{0, 0, 255, 192}}}},
                    CompositeCase{"FaintLayers",
                                  {{{255, 255, 0, 30}}, {{0, 255, 255, 60}}, {{255, 0, 255, 90}}}},
                    CompositeCase{"OpaqueTopHidesWhatIsBelow",
                                  {{{255, 0, 0, 255}}, {{0, 255, 0, 100}}, {{10, 20, 30, 255}}}}),
    test::caseName<CompositeCase>);

#ifndef __EMSCRIPTEN__ // the desktop's composite is no GLSL ES
class CompositeTwin : public ShaderDrawing, public testing::WithParamInterface<int> {};

// The browser composites through the twin, which must show what the desktop's composite shows
// for any number of layers up to the most, each one faint over those below.
TEST_P(CompositeTwin, ShowsWhatTheDesktopCompositeShows) {
    const int count = GetParam();
    for (int unit = 0; unit < count; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        // Runs from 40 to 226 at unit 31, so it stays within a byte. The factors (unit % 3) / 2
        // and (unit % 5) / 4 reach at most one; unit 4 gives alpha 64 and the texel (32, 64, 64,
        // 64).
        const int alpha = 40 + 6 * unit; // premultiplied: no channel above its coverage
        texture(1, 1, {{alpha * (unit % 3) / 2, alpha * (unit % 5) / 4, alpha, alpha}});
    }
    const GLuint plane = geometry(Plane::Vertices());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Clears before it draws, so both calls start from the same background and may run in either
    // order. The layer textures stay bound to their units between them.
    const auto shown = [&](const char* fragment, bool es) {
        glClearColor(135 / 255.0f, 170 / 255.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Still in use when the lambda returns; OpenGL puts off the deletion until another program
        // takes its place.
        const LinkedProgram composite(compositeVertex, fragment, es);
        glUseProgram(composite.identifier());
        glBindVertexArray(plane);
        glUniform1iv(composite.location("uSampler"), 32, units.data());
        glUniform1ui(composite.location("uTexturesCount"), static_cast<GLuint>(count));
        glDrawArrays(quad_primitive(), 0, 4);
        return pixel(180, 180);
    };
    // Compares all four channels exactly, with no tolerance for rounding between the two shaders.
    EXPECT_EQ(shown(compositeFragmentEs, true), shown(compositeFragment, false));
}

// Covers no layer, which must leave the bare background, as well as the full 32 and the count just
// below it.
INSTANTIATE_TEST_SUITE_P(Layers, CompositeTwin, testing::Values(0, 1, 2, 7, 31, 32));
#endif

} // namespace
} // namespace kelo

/*
 * Checks, against an OpenGL context, how Source loads a shader file, compiles it and owns the
 * shader object. The helpers ask OpenGL itself for the type, status, text and log, so the
 * assertions do not rest on Source's own answers alone. Two kinds of failure are kept apart:
 * load() throws on a failed compilation yet still holds the shader, while a missing file or stage
 * leaves the Source empty. A constructor that throws leaves no object to ask, so those tests
 * compare the live shader count before and after.
 */
#include <kelo/shader/Source.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include <kelo/platform/shader_error.hpp>
#include <kelo/shader/es_source.hpp>

#include <GL/glew.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kelo {
namespace {

// Relative, so the tests find these files only when run from the project root.
const std::filesystem::path fixtures = "tests/shader/fixtures";

// A query that fails writes nothing, so the result is then 0.
GLint shaderValue(GLuint shader, GLenum what) {
    GLint value = 0;
    glGetShaderiv(shader, what, &value);
    return value;
}

/// The text OpenGL holds as the shader's source.
std::string heldText(GLuint shader) {
    // The length OpenGL gives counts the terminating null, and is 0 when there is no source.
    std::string text(static_cast<std::size_t>(shaderValue(shader, GL_SHADER_SOURCE_LENGTH)), '\0');
    glGetShaderSource(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
    // Going through c_str() drops that null: 21 bytes held for a 20-character source come back as
    // 20, so the text can be compared with a file's.
    return text.c_str();
}

// Sized and trimmed like heldText(); a shader without a log gives an empty string.
std::string infoLog(GLuint shader) {
    std::string log(static_cast<std::size_t>(shaderValue(shader, GL_INFO_LOG_LENGTH)), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.c_str();
}

// A file that is empty or cannot be opened gives an empty string, not an error. The temporary
// stream lives to the end of the statement, long enough for its buffer to be read.
std::string fileText(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

/// The file's text as a shader is given it: in a browser, as GLSL ES.
std::string compiledText(const std::filesystem::path& path) {
#ifdef __EMSCRIPTEN__
    return es_source(fileText(path));
#else
    return fileText(path);
#endif
}

class SourceTest : public test::GlTest {};

// One shader file, the category it is loaded as and the OpenGL type that must result.
struct StageCase {
    const char* file;
    Source::Categorie categorie;
    GLenum type;

    // GoogleTest finds this by argument-dependent lookup and prints the file name for a row;
    // without it the row would show as raw bytes.
    friend void PrintTo(const StageCase& c, std::ostream* out) { *out << c.file; }
};

class SourceStage : public test::GlTest, public testing::WithParamInterface<StageCase> {};

TEST_P(SourceStage, CompilesTheFileUnchangedAsItsStage) {
    const auto& [file, categorie, type] = GetParam();
    const Source source(fixtures / file, categorie);

    // Fatal, because the queries below would raise OpenGL errors of their own on the name 0.
    ASSERT_TRUE(source.usable());
    EXPECT_TRUE(glIsShader(source.id()));
    EXPECT_EQ(source.categorie(), categorie);
    EXPECT_EQ(shaderValue(source.id(), GL_SHADER_TYPE), static_cast<GLint>(type));
    EXPECT_EQ(shaderValue(source.id(), GL_COMPILE_STATUS), GL_TRUE);
    // Compares what OpenGL was given, so a change to the text on its way from the file shows even
    // when it still compiles.
    EXPECT_EQ(heldText(source.id()), compiledText(fixtures / file));
}

const StageCase stages[] = {
    {"plain.vert", Source::Vertex, GL_VERTEX_SHADER},
    {"plain.frag", Source::Fragment, GL_FRAGMENT_SHADER},
#ifndef __EMSCRIPTEN__ // WebGL has no compute stage
    {"plain.comp", Source::Compute, GL_COMPUTE_SHADER},
#endif
};
INSTANTIATE_TEST_SUITE_P(Stages, SourceStage, testing::ValuesIn(stages));

// The parameter is the name of a fixture that does not compile as a fragment shader.
class SourceCompileError : public test::GlTest, public testing::WithParamInterface<const char*> {};

TEST_P(SourceCompileError, NamesTheCanonicalPathAndKeepsTheShader) {
    // A roundabout relative path, so that naming the file canonically shows.
    const auto path = std::filesystem::path("tests/shader/../shader/fixtures") / GetParam();
    // Default-constructed and then loaded, because a throwing constructor would leave no object
    // whose shader could be examined. Both variables stand outside the block to outlive the scope
    // of expected errors.
    Source source;
    std::string message;
    {
        const test::ExpectedGlErrors compileErrors; // the failed compilation is reported as one
        try {
            source.load(path, Source::Fragment);
            ADD_FAILURE() << "no shader_error";
        } catch (const error::shader_error& error) {
            message = error.what();
        }
    }

    ASSERT_TRUE(source.usable());
    EXPECT_TRUE(glIsShader(source.id()));
    EXPECT_EQ(source.categorie(), Source::Fragment);
    EXPECT_EQ(shaderValue(source.id(), GL_COMPILE_STATUS), GL_FALSE);
    EXPECT_EQ(heldText(source.id()), compiledText(path));
    const std::string log = infoLog(source.id());
    // With an empty log the comparison below would prove nothing about the log's place in the
    // message.
    ASSERT_FALSE(log.empty());
    // The path has its ".." resolved and is absolute, unlike the one passed to load(). The log is
    // limited to 511 characters: one of 600 appears as its first 511, one of 80 appears whole.
    EXPECT_EQ(message, std::filesystem::canonical(path).string() + " : \n " + log.substr(0, 511));
}

// An empty file reaches the compiler too; a long log is cut to what the buffer holds.
INSTANTIATE_TEST_SUITE_P(Files, SourceCompileError,
                         testing::Values("broken.frag", "empty.vert", "noisy.frag"));

// A file that cannot be opened is named exactly as the caller wrote it, ".." included, whereas a
// compile error names the canonical path.
TEST_F(SourceTest, MissingFileNamesThePathAsPassed) {
    const std::filesystem::path missing = "tests/shader/../shader/fixtures/missing.vert";
    const int before = test::liveShaders();

    try {
        const Source source(missing, Source::Vertex);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Can't open : tests/shader/../shader/fixtures/missing.vert");
    }
    EXPECT_EQ(test::liveShaders(), before);
}

TEST_F(SourceTest, FailedConstructionLeavesNoShader) {
    const int before = test::liveShaders();
    {
        const test::ExpectedGlErrors compileErrors; // the failed compilation is reported as one
        // No Source exists after the throw, so the shader made for the compilation must already be
        // deleted by then; the count below shows it.
        EXPECT_THROW(Source(fixtures / "broken.frag", Source::Fragment), error::shader_error);
    }
    EXPECT_EQ(test::liveShaders(), before);
}

TEST_F(SourceTest, StageTheContextLacksNamesTheStageAndPathAndLeavesNoShader) {
#ifdef __EMSCRIPTEN__
    const bool hasCompute = false; // WebGL2 has no compute stage
#else
    // Either the core version or the extension is enough for compute shaders, so the test runs
    // only where both are absent.
    const bool hasCompute = GLEW_VERSION_4_3 || GLEW_ARB_compute_shader;
#endif
    if (hasCompute) {
        GTEST_SKIP() << "this context has a compute stage (OpenGL 4.3 or ARB_compute_shader)";
    }
    // Counted before the first Source is made, so the final comparison covers its shader as well
    // as those of the two failed loads.
    const int before = test::liveShaders();
    // Starts with a working shader, to show that a load refused for its stage still gives up what
    // was held.
    Source source(fixtures / "plain.vert", Source::Vertex);
    const GLuint old = source.id();
    {
        const test::ExpectedGlErrors unknownStage; // the stage's type is no enum of this context
        try {
            source.load(fixtures / "plain.comp", Source::Compute);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(),
                         "no compute stage in this context for tests/shader/fixtures/plain.comp");
        }
        // The constructor must refuse the stage as load() does.
        EXPECT_THROW(Source(fixtures / "plain.comp", Source::Compute), std::runtime_error);
    }

    EXPECT_FALSE(glIsShader(old));
    EXPECT_FALSE(source.usable());
    EXPECT_EQ(source.id(), 0u);
    // The value-initialised category, the same one release() leaves behind.
    EXPECT_EQ(source.categorie(), Source::Categorie{});
    EXPECT_EQ(test::liveShaders(), before);
}

struct ReloadCase {
    const char* file;
    bool holdsShader;

    friend void PrintTo(const ReloadCase& c, std::ostream* out) { *out << c.file; }
};

class SourceReload : public test::GlTest, public testing::WithParamInterface<ReloadCase> {};

TEST_P(SourceReload, DeletesTheOldShaderFirst) {
    const auto& [file, holdsShader] = GetParam();
    Source source(fixtures / "plain.vert", Source::Vertex);
    const GLuint old = source.id();
    {
        const test::ExpectedGlErrors compileErrors; // a failed compilation is reported as one
        try {
            // Loaded as another stage than the first, so that the type and category checked below
            // can only come from this load.
            source.load(fixtures / file, Source::Fragment);
        } catch (const std::exception&) {
            // What was thrown is the business of the tests above.
        }
    }

    EXPECT_FALSE(glIsShader(old));
    EXPECT_EQ(source.usable(), holdsShader);
    if (holdsShader) {
        // Holds for broken.frag too: a shader keeps its type when its compilation fails.
        EXPECT_EQ(shaderValue(source.id(), GL_SHADER_TYPE), GL_FRAGMENT_SHADER);
        EXPECT_EQ(source.categorie(), Source::Fragment);
    } else {
        EXPECT_EQ(source.id(), 0u);
        EXPECT_EQ(source.categorie(), Source::Categorie{});
    }
}

// One row for each outcome: compiled, compilation failed but shader kept, and file not found.
INSTANTIATE_TEST_SUITE_P(Loads, SourceReload,
                         testing::Values(ReloadCase{"plain.frag", true},
                                         ReloadCase{"broken.frag", true},
                                         ReloadCase{"missing.frag", false}));

TEST_F(SourceTest, ReleaseAndDestructionDeleteTheShader) {
    // Declared outside the block so that the name can still be queried once its owner is gone.
    GLuint destroyed = 0;
    {
        const Source source(fixtures / "plain.vert", Source::Vertex);
        destroyed = source.id();
    }
    EXPECT_FALSE(glIsShader(destroyed));

    Source source(fixtures / "plain.frag", Source::Fragment);
    // Saved first, because id() is 0 after the release.
    const GLuint released = source.id();
    source.release();
    EXPECT_FALSE(glIsShader(released));
    EXPECT_FALSE(source.usable());
    EXPECT_EQ(source.id(), 0u);
    EXPECT_EQ(source.categorie(), Source::Categorie{});

    source.release(); // empty already: deleting name 0 is no error
    EXPECT_FALSE(source.usable());
}

} // namespace
} // namespace kelo

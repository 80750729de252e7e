/*
 * Checks es_source(), which turns desktop GLSL into GLSL ES, first on short texts with exact
 * results and then on the project's own shaders. For the second part browserShaders() gathers the
 * code by file name, and the test compiles each entry in an OpenGL context. The first part needs
 * no context, so its fixture is a plain GoogleTest one.
 */
#include <kelo/shader/es_source.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kelo {
namespace {

namespace fs = std::filesystem;

// A source and its exact conversion; caseName() reads `name` to label the test.
struct VersionCase {
    const char* name;
    std::string code, expected;
};

class EsSource : public testing::TestWithParam<VersionCase> {};

TEST_P(EsSource, GivesTheVersionLineOfGlslEsAndItsPrecisions) {
    EXPECT_EQ(es_source(GetParam().code), GetParam().expected);
}

// The block that must follow the new version line directly, ahead of the remaining code, since
// GLSL ES wants a precision before the first use of such types.
const std::string precisions =
    "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
    "precision highp sampler2DArray;\n";

// In AfterAComment the version stands on the second line: the comment stays first, "#version 400
// core" becomes "#version 300 es", and the precisions come before "in vec2 a;". LastLine has no
// newline after its version but must gain one. Code that is already ES, or has no version line,
// comes back unchanged, so its own precisions are kept.
INSTANTIATE_TEST_SUITE_P(
    Sources, EsSource,
    testing::Values(VersionCase{"Core", "#version 330 core\nvoid main() {}\n",
                                "#version 300 es\n" + precisions + "void main() {}\n"},
                    VersionCase{"AfterAComment", "// why\n#version 400 core\nin vec2 a;",
                                "// why\n#version 300 es\n" + precisions + "in vec2 a;"},
                    VersionCase{"LastLine", "#version 330", "#version 300 es\n" + precisions},
                    VersionCase{"AlreadyEs", "#version 300 es\nprecision mediump float;\n",
                                "#version 300 es\nprecision mediump float;\n"},
                    VersionCase{"NoVersion", "void main() {}\n", "void main() {}\n"}),
    test::caseName<VersionCase>);

// A file that cannot be opened reads as empty text.
std::string read(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// Each shader as the browser loads it: its twin under es/ where there is one, else the desktop
/// file as GLSL ES, a file without a version line (an effect's) after the one the engine gives it.
std::map<std::string, std::string> browserShaders() {
    const fs::path folder = fs::path(KELO_SOURCE_DIR) / "assets" / "shaders";
    std::map<std::string, std::string> shaders;
    // Does not descend, so the es folder is passed over as no regular file; a twin is reached only
    // through the desktop file of the same name.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            const fs::path twin = folder / "es" / entry.path().filename();
            std::string code = fs::exists(twin) ? read(twin) : read(entry.path());
            // Needed because es_source() leaves code without a version line as it is, and the
            // shader would then be compiled without the ES version and precisions.
            if (code.find("#version") == std::string::npos) {
                code = "#version 330 core\n" + code;
            }
            // Keyed by file name, which makes the order of the tests' failures independent of the
            // order the folder is listed in.
            shaders[entry.path().filename().string()] = es_source(code);
        }
    }
    return shaders;
}

using EsShaders = test::GlTest;

// The desktop's OpenGL compiles GLSL ES 3.00 with ES's rules, so a shader that WebGL2 would
// refuse fails here too, without a browser.
TEST_F(EsShaders, EveryShaderCompilesAsTheBrowserLoadsIt) {
    const auto shaders = browserShaders();
    // Without this, a folder with no shaders would pass, the loop having nothing to check.
    ASSERT_FALSE(shaders.empty());
    for (const auto& [name, code] : shaders) {
        // Whatever does not end in .vert is compiled as a fragment shader.
        const GLuint shader = glCreateShader(
            fs::path(name).extension() == ".vert" ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const char* const text = code.c_str();
        // The null lengths mean the text ends at its terminating null.
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint status = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        // Zeroed, so it prints as an empty string when there is no log; a longer log is cut to
        // 1023 characters and a null.
        std::array<char, 1024> log{};
        glGetShaderInfoLog(shader, log.size(), nullptr, log.data());
        // Not fatal, so one run reports every shader that fails and the deletion below is still
        // reached.
        EXPECT_EQ(status, GL_TRUE) << name << ": " << log.data();
        glDeleteShader(shader);
    }
}

} // namespace
} // namespace kelo

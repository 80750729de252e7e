/*
 * Checks a shader Program against a live OpenGL context: attaching sources, linking, use,
 * deletion, uniforms, and sharing between callers. A program takes effect only after attach and a
 * successful link; until then, and after a failed link, dettach of a stage or kill, use() leaves
 * the current program alone. The tests observe this through GL_CURRENT_PROGRAM, which the fixture
 * clears first, and read uniforms back from OpenGL rather than from the class. Failures must
 * arrive as exceptions whose messages begin in a fixed way, while the driver's own log after that
 * is not compared in full.
 */
#include <kelo/shader/Program.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include <kelo/platform/shader_error.hpp>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A set of matrix references needs an order of matrices; this one, by value, serves the tests.
namespace glm {
// It has to live in glm: std::less inside the set compares reference wrappers, and
// argument-dependent lookup reaches this namespace through their template argument. Because it is
// not a template, the wrappers convert to the matrices on the call.
bool operator<(const mat4& left, const mat4& right) {
    const float* const a = &left[0][0];
    const float* const b = &right[0][0];
    // Walks the 16 floats column by column and lets the first difference decide, so a matrix
    // starting with 1 comes before one starting with 101.
    return std::lexicographical_compare(a, a + 16, b, b + 16);
}
} // namespace glm

namespace kelo {
namespace {

// Relative, so the tests must be run from the directory that contains tests.
const std::filesystem::path fixtures = "tests/shader/fixtures";

class ProgramTest : public test::GlTest {
protected:
    // A program left current by an earlier test would make the checks for binding 0 meaningless.
    void SetUp() override { glUseProgram(0); }

    const Source m_vertex{fixtures / "plain.vert", Source::Vertex};
    const Source m_fragment{fixtures / "plain.frag", Source::Fragment};
};

// Distinct powers of two let several stages be held in one integer. The value-initialized category
// is 0 and so adds no stage to such a set.
TEST(ProgramCategorie, GivesEachStageABitOfItsOwn) {
    EXPECT_EQ(Program::Categorie(Source::Vertex), 1);
    EXPECT_EQ(Program::Categorie(Source::Fragment), 2);
    EXPECT_EQ(Program::Categorie(Source::Geometry), 4);
    EXPECT_EQ(Program::Categorie(Source::TessControl), 8);
    EXPECT_EQ(Program::Categorie(Source::TessEvaluation), 16);
    EXPECT_EQ(Program::Categorie(Source::Compute), 32);
    EXPECT_EQ(Program::Categorie(Source::Categorie{}), 0);
}

// Names a source in a table row. The real sources belong to the fixture and exist only while a
// test runs, so a row cannot hold them.
enum class Attached { Vertex, Fragment, Empty };

struct MissingStageCase {
    const char* label;
    std::vector<Attached> attached;
    const char* message;

    // googletest calls this to show the parameter, which keeps the label in its output instead of
    // a dump of the members.
    friend void PrintTo(const MissingStageCase& c, std::ostream* out) { *out << c.label; }
};

class ProgramMissingStage : public ProgramTest,
                            public testing::WithParamInterface<MissingStageCase> {};

// The vertex stage is looked for first: with nothing attached the message names the vertex source
// and not the fragment.
TEST_P(ProgramMissingStage, RefusesToLinkAndStaysInert) {
    const Source empty;
    Program program;
    for (const Attached stage : GetParam().attached) {
        program.attach(stage == Attached::Vertex     ? m_vertex
                       : stage == Attached::Fragment ? m_fragment
                                                     : empty);
    }

    try {
        program.link();
        // Reached only if link() returned, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no shader_error";
    } catch (const error::shader_error& error) {
        EXPECT_EQ(std::string(error.what()), std::string("Unknow : \n") + GetParam().message);
    }
    // After the refusal use() must leave the cleared binding as it is.
    program.use();
    EXPECT_EQ(test::binding(GL_CURRENT_PROGRAM), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ProgramMissingStage,
    testing::Values(MissingStageCase{"Nothing", {}, "Missing Vertex Source attached to Program"},
                    MissingStageCase{"FragmentOnly",
                                     {Attached::Fragment},
                                     "Missing Vertex Source attached to Program"},
                    MissingStageCase{"VertexOnly",
                                     {Attached::Vertex},
                                     "Missing Fragment Source attached to Program"},
                    // An empty source is no stage.
                    MissingStageCase{"EmptyAsVertex",
                                     {Attached::Empty, Attached::Fragment},
                                     "Missing Vertex Source attached to Program"}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(ProgramTest, LinkErrorCarriesTheLogAndStaysInert) {
    // Constructing this source succeeds, so its fault comes to light when the stages are linked.
    const Source unresolved(fixtures / "unresolved.frag", Source::Fragment);
    Program program;
    program.attach(m_vertex);
    program.attach(unresolved);
    // Declared outside the block so that the checks run after linkErrors has gone out of scope,
    // when GL errors are no longer expected.
    std::string message;
    {
        const test::ExpectedGlErrors linkErrors; // the failed link is reported as one
        try {
            program.link();
            ADD_FAILURE() << "no shader_error";
        } catch (const error::shader_error& error) {
            message = error.what();
        }
    }

    const std::string prefix = "Unknow : \n";
    // The message must be longer than the prefix, or an empty log would pass. ASSERT stops here
    // because the following checks read further into the text.
    ASSERT_GT(message.size(), prefix.size());
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    // The wording of the log differs between drivers, so only the name in question is looked for.
    EXPECT_NE(message.find("shade"), std::string::npos) << message;
    program.use();
    EXPECT_EQ(test::binding(GL_CURRENT_PROGRAM), 0u);
}

TEST_F(ProgramTest, UseIsInertUntilLinked) {
    Program program;
    program.attach(m_vertex);
    program.attach(m_fragment);
    // Attaching both stages is not enough: without link() the binding stays 0.
    program.use();
    EXPECT_EQ(test::binding(GL_CURRENT_PROGRAM), 0u);

    program.link();
    program.use();
    EXPECT_NE(test::binding(GL_CURRENT_PROGRAM), 0u);
    // Starts as GL_FALSE, so the check fails if the query writes nothing.
    GLint linked = GL_FALSE;
    glGetProgramiv(test::binding(GL_CURRENT_PROGRAM), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
}

TEST_F(ProgramTest, DettachOfTheFragmentMakesUseInert) {
    Program program;
    program.attach(m_vertex);
    program.attach(m_fragment);
    program.link();
    program.use();
    // The name is kept because use() no longer gives access to the program after dettach, while
    // the OpenGL object itself is still examined below.
    const GLuint linked = test::binding(GL_CURRENT_PROGRAM);
    // Cleared so that a use() that still worked would show as a binding other than 0.
    glUseProgram(0);

    program.dettach(m_fragment);
    program.use();

    EXPECT_EQ(test::binding(GL_CURRENT_PROGRAM), 0u);
    // Room for both stages, so that a fragment shader still attached would be counted. The vertex
    // shader must be the one that remains.
    GLuint shaders[2] = {};
    GLsizei count = 0;
    glGetAttachedShaders(linked, 2, &count, shaders);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(shaders[0], m_vertex.id());
}

TEST_F(ProgramTest, KillAndDestructionDeleteTheProgramObject) {
    // Outlives the inner block, so the name can be checked after the destructor has run.
    GLuint renewed = 0;
    {
        Program program;
        program.attach(m_vertex);
        program.attach(m_fragment);
        program.link();
        program.use();
        const GLuint first = test::binding(GL_CURRENT_PROGRAM);
        glUseProgram(0); // a current program outlives its deletion

        program.kill();
        EXPECT_FALSE(glIsProgram(first));
        program.use();
        EXPECT_EQ(test::binding(GL_CURRENT_PROGRAM), 0u);

        // A killed Program can be filled again: the stages have to be attached anew, and link()
        // then yields a working program object.
        program.attach(m_vertex);
        program.attach(m_fragment);
        program.link();
        program.use();
        renewed = test::binding(GL_CURRENT_PROGRAM);
        EXPECT_NE(renewed, 0u);
        // Unbound before the block ends, or the destructor's deletion would be put off and the
        // last check would fail.
        glUseProgram(0);
    }
    EXPECT_FALSE(glIsProgram(renewed));
}

/// A linked program over every kind of uniform, in use.
class ProgramUniforms : public ProgramTest {
protected:
    void SetUp() override {
        // Has to come first: it clears the current program, and the use() below must be the last
        // word.
        ProgramTest::SetUp();
        m_program.attach(m_vertex);
        m_program.attach(m_uniforms);
        m_program.link();
        m_program.use();
    }

    const Source m_uniforms{fixtures / "uniforms.frag", Source::Fragment};
    Program m_program;
};

// The component type of a uniform, which decides the OpenGL query used to read it.
enum class Kind { Int, Unsigned, Float, Double };

// Value must match the pointer type the getter writes to. 32-bit integers and floats all fit into
// a double exactly, so one result type serves every kind and can be compared for equality.
template <typename Value, typename Getter>
std::vector<double> read(Getter getter, GLint location, std::size_t components) {
    std::vector<Value> values(components);
    getter(test::binding(GL_CURRENT_PROGRAM), location, values.data());
    return {values.begin(), values.end()};
}

/// The components of the uniform `name` of the program in use, as OpenGL holds them.
std::vector<double> readBack(const std::string& name, Kind kind, std::size_t components) {
    const GLint location = glGetUniformLocation(test::binding(GL_CURRENT_PROGRAM), name.c_str());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_NE(location, -1) << name;
    switch (kind) {
    case Kind::Int:
        return read<GLint>(glGetUniformiv, location, components);
    case Kind::Unsigned:
        return read<GLuint>(glGetUniformuiv, location, components);
    case Kind::Float:
        return read<GLfloat>(glGetUniformfv, location, components);
    case Kind::Double:
#ifndef __EMSCRIPTEN__ // WebGL has no doubles
        return read<GLdouble>(glGetUniformdv, location, components);
#endif
        // Reached for doubles under Emscripten; the empty result then differs from whatever
        // components a row expects.
        break;
    }
    return {};
}

/// A matrix whose columns hold start, start + 1, ... in OpenGL's order.
glm::mat4 counting(float start) {
    glm::mat4 matrix;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // OpenGL stores columns one after another, so column 2, row 3 is element 4 * 2 + 3 =
            // 11 and holds start + 11.
            matrix[column][row] = start + static_cast<float>(4 * column + row);
        }
    }
    return matrix;
}

// The same sequence as counting(), as the flat list readBack() returns. Element 11 of
// countingValues(1) is 12, like column 2, row 3 of counting(1).
std::vector<double> countingValues(double start) {
    std::vector<double> values(16);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = start + static_cast<double>(i);
    }
    return values;
}

// Named objects with static lifetime, since the reference cases below need matrices that outlive
// the wrappers; std::cref does not accept a temporary.
const glm::mat4 low = counting(1.0f);
const glm::mat4 high = counting(101.0f);

struct UniformCase {
    const char* label;
    // Takes a const Program: setting a uniform changes the state in OpenGL and not the object.
    std::function<void(const Program&)> set;
    Kind kind;
    /// Each element's GLSL name with the components it must then hold.
    std::vector<std::pair<std::string, std::vector<double>>> expected;

    friend void PrintTo(const UniformCase& c, std::ostream* out) { *out << c.label; }
};

class ProgramSetUniform : public ProgramUniforms,
                          public testing::WithParamInterface<UniformCase> {};

// The program is already in use through the fixture. The number of expected components also sets
// how many are read, so it must match the GLSL type.
TEST_P(ProgramSetUniform, SetsWhatOpenGLReadsBack) {
    GetParam().set(m_program);
    for (const auto& [name, components] : GetParam().expected) {
        EXPECT_EQ(readBack(name, GetParam().kind, components.size()), components) << name;
    }
}

// The values are chosen to expose a wrong conversion. 4000000000 is above the largest int,
// 2147483647, so a signed path would alter it, and a char of -1 would come back as 255 if it were
// taken as unsigned. The empty array expects zeros because linking sets uniforms without an
// initializer to 0.
INSTANTIATE_TEST_SUITE_P(
    Overloads, ProgramSetUniform,
    testing::Values(
        UniformCase{
            "Int", [](const Program& p) { p.setUniform("uInt", -7); }, Kind::Int, {{"uInt", {-7}}}},
        UniformCase{"Unsigned",
                    [](const Program& p) { p.setUniform("uUint", 4000000000u); },
                    Kind::Unsigned,
                    {{"uUint", {4000000000.0}}}},
        UniformCase{"Float",
                    [](const Program& p) { p.setUniform("uFloat", 2.5f); },
                    Kind::Float,
                    {{"uFloat", {2.5}}}},
#ifndef __EMSCRIPTEN__
        // 0.1 has no exact float: only a double upload brings it back unchanged.
        UniformCase{"Double",
                    [](const Program& p) { p.setUniform("uDouble", 0.1); },
                    Kind::Double,
                    {{"uDouble", {0.1}}}},
#endif
        UniformCase{"CharKeepsItsSign",
                    [](const Program& p) { p.setUniform("uChar", static_cast<char>(-1)); },
                    Kind::Int,
                    {{"uChar", {-1}}}},
        UniformCase{"Mat4",
                    [](const Program& p) { p.setUniform("uMat", counting(1.0f)); },
                    Kind::Float,
                    {{"uMat", countingValues(1.0)}}},
        UniformCase{"Vec2",
                    [](const Program& p) { p.setUniform("uVec2", glm::vec2(1.5f, -2.0f)); },
                    Kind::Float,
                    {{"uVec2", {1.5, -2.0}}}},
        UniformCase{"Vec3",
                    [](const Program& p) { p.setUniform("uVec3", glm::vec3(1.0f, 2.0f, 3.0f)); },
                    Kind::Float,
                    {{"uVec3", {1.0, 2.0, 3.0}}}},
        UniformCase{
            "Uvec3",
            [](const Program& p) { p.setUniform("uUvec3", glm::uvec3(1u, 2u, 4000000000u)); },
            Kind::Unsigned,
            {{"uUvec3", {1.0, 2.0, 4000000000.0}}}},
        UniformCase{"Ivec3",
                    [](const Program& p) { p.setUniform("uIvec3", glm::ivec3(-1, 0, 7)); },
                    Kind::Int,
                    {{"uIvec3", {-1, 0, 7}}}},
        UniformCase{
            "Vec4",
            [](const Program& p) { p.setUniform("uVec4", glm::vec4(1.0f, 2.0f, 3.0f, 4.0f)); },
            Kind::Float,
            {{"uVec4", {1.0, 2.0, 3.0, 4.0}}}},
        UniformCase{"IntArray",
                    [](const Program& p) {
                        // An array is set by its bare name, while the result is read back element
                        // by element to show that the whole vector was sent.
                        p.setUniform("uInts", std::vector<int>{3, -4, 5});
                    },
                    Kind::Int,
                    {{"uInts[0]", {3}}, {"uInts[1]", {-4}}, {"uInts[2]", {5}}}},
        UniformCase{"UnsignedArray",
                    [](const Program& p) {
                        p.setUniform("uUints", std::vector<unsigned int>{1u, 2u, 4000000000u});
                    },
                    Kind::Unsigned,
                    {{"uUints[0]", {1.0}}, {"uUints[1]", {2.0}}, {"uUints[2]", {4000000000.0}}}},
        UniformCase{"FloatArray",
                    [](const Program& p) {
                        p.setUniform("uFloats", std::vector<float>{0.5f, 1.5f, 2.5f});
                    },
                    Kind::Float,
                    {{"uFloats[0]", {0.5}}, {"uFloats[1]", {1.5}}, {"uFloats[2]", {2.5}}}},
        UniformCase{"Vec2Array",
                    [](const Program& p) {
                        p.setUniform("uVec2s", std::vector<glm::vec2>{{1.0f, 2.0f}, {3.0f, 4.0f}});
                    },
                    Kind::Float,
                    {{"uVec2s[0]", {1.0, 2.0}}, {"uVec2s[1]", {3.0, 4.0}}}},
        UniformCase{"Vec4Array",
                    [](const Program& p) {
                        // Eight consecutive numbers, so a wrong stride or a count in floats
                        // instead of vectors would show in the second element.
                        p.setUniform("uVec4s", std::vector<glm::vec4>{{1.0f, 2.0f, 3.0f, 4.0f},
                                                                      {5.0f, 6.0f, 7.0f, 8.0f}});
                    },
                    Kind::Float,
                    {{"uVec4s[0]", {1.0, 2.0, 3.0, 4.0}}, {"uVec4s[1]", {5.0, 6.0, 7.0, 8.0}}}},
        // Nothing to send: a count of 0 changes nothing.
        UniformCase{"EmptyVec4Array",
                    [](const Program& p) { p.setUniform("uVec4s", std::vector<glm::vec4>{}); },
                    Kind::Float,
                    {{"uVec4s[0]", {0.0, 0.0, 0.0, 0.0}}}},
        UniformCase{"Mat4Array",
                    [](const Program& p) {
                        p.setUniform("uMats", std::vector<glm::mat4>{low, high});
                    },
                    Kind::Float,
                    {{"uMats[0]", countingValues(1.0)}, {"uMats[1]", countingValues(101.0)}}},
        UniformCase{"Mat4References",
                    [](const Program& p) {
                        // A vector keeps the order it was given: high is listed first and becomes
                        // element 0.
                        p.setUniform("uMatList",
                                     std::vector<std::reference_wrapper<const glm::mat4>>{
                                         std::cref(high), std::cref(low)});
                    },
                    Kind::Float,
                    {{"uMatList[0]", countingValues(101.0)}, {"uMatList[1]", countingValues(1.0)}}},
        UniformCase{"Mat4ReferenceSet",
                    [](const Program& p) {
                        // Listed in the same order as above, but the set sorts by value with the
                        // operator< at the top, so low becomes element 0.
                        p.setUniform("uMatSet", std::set<std::reference_wrapper<const glm::mat4>>{
                                                    std::cref(high), std::cref(low)});
                    },
                    Kind::Float,
                    {{"uMatSet[0]", countingValues(1.0)}, {"uMatSet[1]", countingValues(101.0)}}}),
    [](const auto& row) { return std::string(row.param.label); });

// Program names may be reused once deleted, so a program is told apart from another by the
// object that holds it, and its deletion by OpenGL.
TEST_F(ProgramTest, SharedByEveryCallerOfTheSameTextsUntilTheLastLetsGo) {
    const std::filesystem::path copy = std::filesystem::temp_directory_path() / "kelo-plain.vert";
    // Overwriting matters when an earlier run stopped before it removed its copy; without the
    // option copy_file would fail.
    std::filesystem::copy_file(fixtures / "plain.vert", copy,
                               std::filesystem::copy_options::overwrite_existing);
    auto first = Program::Shared(fixtures / "plain.vert", fixtures / "plain.frag");
    auto second = Program::Shared(copy, fixtures / "plain.frag"); // another path, the same text
    // Shares the vertex text but not the fragment text, so both must count when programs are
    // matched.
    const auto other = Program::Shared(fixtures / "plain.vert", fixtures / "uniforms.frag");
    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(first.get(), other.get());

    // use() makes the program current, which is how the test learns its OpenGL name.
    first->use();
    const GLuint name = test::binding(GL_CURRENT_PROGRAM);
    // A current program is not deleted until it is unbound, so leaving it bound would make the
    // last glIsProgram check fail.
    glUseProgram(0);
    first.reset();
    EXPECT_TRUE(glIsProgram(name)) << "deleted while the second holder has it";
    // The last holder lets go here, so the OpenGL object must go at once and not stay in a cache.
    second.reset();
    EXPECT_FALSE(glIsProgram(name));
    std::filesystem::remove(copy);
}

// The step at which the load fails. It selects the beginning of the message to expect.
enum class Failure { Missing, Compile, Link };

struct SharedFailureCase {
    const char* label;
    const char* vertex;
    const char* fragment;
    Failure failure; // of the one wrong file
};

void PrintTo(const SharedFailureCase& c, std::ostream* out) {
    *out << c.label;
}

class ProgramSharedFailure : public ProgramTest,
                             public testing::WithParamInterface<SharedFailureCase> {};

// A program of the good files is alive: the files are read and checked all the same.
TEST_P(ProgramSharedFailure, ThrowsAsTheFilesAndTheLinkDoWhileAProgramIsShared) {
    // Has to stay in scope for the whole test, so that a program sharing the good vertex file
    // exists during the failing call.
    const auto alive = Program::Shared(fixtures / "plain.vert", fixtures / "plain.frag");
    const std::filesystem::path vertex = fixtures / GetParam().vertex;
    const std::filesystem::path fragment = fixtures / GetParam().fragment;
    // The wrong file is the vertex file only in the row where that is missing; in the others the
    // vertex file exists and the fault lies with the fragment.
    const std::filesystem::path& culprit = std::filesystem::exists(vertex) ? fragment : vertex;
    // A missing file is named by the path as passed, a file that does not compile by its canonical
    // path, and a failed link by no file. canonical() throws for a path that does not exist, so it
    // must stay in the branch for compile errors.
    const std::string expected = GetParam().failure == Failure::Missing
                                     ? "Can't open : " + culprit.string()
                                 : GetParam().failure == Failure::Compile
                                     ? std::filesystem::canonical(culprit).string() + " : \n "
                                     : std::string("Unknow : \n");
    std::string message;
    {
        // Compile and link failures are also reported as GL errors, which would otherwise count
        // against the test.
        const test::ExpectedGlErrors failures;
        try {
            Program::Shared(vertex, fragment);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& error) {
            message = error.what();
        }
    }
    // Just the beginning is compared, since what follows comes from the driver or the system.
    EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramSharedFailure,
    testing::Values(
        SharedFailureCase{"MissingVertex", "missing.glsl", "plain.frag", Failure::Missing},
        SharedFailureCase{"MissingFragment", "plain.vert", "missing.glsl", Failure::Missing},
        SharedFailureCase{"BrokenFragment", "plain.vert", "broken.frag", Failure::Compile},
        SharedFailureCase{"UnresolvedAtLink", "plain.vert", "unresolved.frag", Failure::Link}),
    [](const auto& row) { return std::string(row.param.label); });

class ProgramUnknownUniform : public ProgramUniforms,
                              public testing::WithParamInterface<const char*> {};

// The exception must carry the name in quotes, so that the caller can tell which uniform was
// meant.
TEST_P(ProgramUnknownUniform, ThrowsOutOfRangeNamingItAndSendsNothing) {
    try {
        m_program.setUniform(GetParam(), 5);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_NE(std::string(error.what()).find(std::string("\"") + GetParam() + "\""),
                  std::string::npos)
            << error.what();
    }
    // Still the 0 it had after linking. This matters most for the row uInts[0]: OpenGL itself
    // accepts that name, so a 5 would appear here if the call had been passed on.
    EXPECT_EQ(readBack("uInts[0]", Kind::Int, 1), std::vector<double>{0});
}

// An array is known by its bare name only; a uniform nothing reads is dropped by the compiler.
INSTANTIATE_TEST_SUITE_P(Names, ProgramUnknownUniform,
                         testing::Values("uInts[0]", "uUnused", "uNothing"));

} // namespace
} // namespace kelo

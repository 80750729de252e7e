/*
 * Checks how an index buffer ties itself to the vertex array it is built with. OpenGL keeps the
 * element array binding inside the vertex array, so the tests read it in two ways: from a named
 * vertex array through recorded(), and from the current context through test::binding. Between
 * them they follow a buffer through filling, overflowing into a new store, binding, unbinding and
 * destruction.
 */
#include <kelo/buffer/ElementBuffer.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kelo {
namespace {

// A copy would leave two owners of one buffer name.
static_assert(!std::is_copy_constructible_v<ElementBuffer> &&
              !std::is_copy_assignable_v<ElementBuffer>);

/// The element array the vertex array records, whichever vertex array is current.
GLint recorded(const VertexArray& vertexArray) {
    GLint name = 0;
    glGetVertexArrayiv(vertexArray.identifier(), GL_ELEMENT_ARRAY_BUFFER_BINDING, &name);
    return name;
}

class ElementBufferTest : public test::GlTest {};

TEST_F(ElementBufferTest, OverflowingAppendIsRecordedInTheVertexArray) {
    const VertexArray vertexArray(false);
    // Built from values, the buffer is exactly full, so the next append has to overflow.
    ElementBuffer buffer(vertexArray, {0, 1, 2, 2, 3, 0}, EditMode::Static);
    EXPECT_EQ(buffer.size(), 6u);
    EXPECT_EQ(buffer.max_size(), 6u);
    EXPECT_EQ(recorded(vertexArray), static_cast<GLint>(buffer.identifier()));
    // A label stays with the buffer object even if OpenGL hands its name out again.
    glObjectLabel(GL_BUFFER, buffer.identifier(), -1, "old");

    buffer << std::initializer_list<unsigned int>{4, 5, 6};

    EXPECT_EQ(buffer.size(), 9u);
    EXPECT_EQ(buffer.max_size(), 9u);
    EXPECT_EQ(buffer.extract(), (std::vector<unsigned int>{0, 1, 2, 2, 3, 0, 4, 5, 6}));
    char label[8] = {};
    glGetObjectLabel(GL_BUFFER, buffer.identifier(), sizeof label, nullptr, label);
    // The empty label shows that a new buffer object was made, since the old one would still say
    // "old".
    EXPECT_EQ(std::string(label), "");
    EXPECT_EQ(recorded(vertexArray), static_cast<GLint>(buffer.identifier()));
}

TEST_F(ElementBufferTest, AppendsChainInPlace) {
    const VertexArray vertexArray(false);
    // Here the number is a capacity: size starts at 0 with room for six indices, so the three
    // appended below fit without a new store.
    ElementBuffer buffer(vertexArray, 6, EditMode::Static);
    const GLuint name = buffer.identifier();

    buffer << std::initializer_list<unsigned int>{0, 1} << std::vector<unsigned int>{2};

    EXPECT_EQ(buffer.identifier(), name);
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.max_size(), 6u);
    EXPECT_EQ(buffer.extract(), (std::vector<unsigned int>{0, 1, 2}));
}

TEST_F(ElementBufferTest, UnbindKeepsTheBufferInItsVertexArray) {
    const VertexArray vertexArray(false);
    const ElementBuffer buffer(vertexArray, 3, EditMode::Static);

    buffer.bind();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), vertexArray.identifier());
    EXPECT_EQ(test::binding(GL_ELEMENT_ARRAY_BUFFER_BINDING), buffer.identifier());

    buffer.unbind();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), 0u);
    // No vertex array is current by now, so the record has to be read by name.
    EXPECT_EQ(recorded(vertexArray), static_cast<GLint>(buffer.identifier()));
}

TEST_F(ElementBufferTest, BuffersNotCurrentLeaveBindingsAlone) {
    const VertexArray vertexArray(false);
    const VertexArray otherArray(false);
    const ElementBuffer bound(vertexArray, 3, EditMode::Static);
    std::optional<ElementBuffer> other(std::in_place, otherArray, std::size_t{3}, EditMode::Static);
    bound.bind();

    // Neither this buffer nor its vertex array is current, so unbinding it must not touch the
    // bindings in use.
    other->unbind();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), vertexArray.identifier());
    EXPECT_EQ(test::binding(GL_ELEMENT_ARRAY_BUFFER_BINDING), bound.identifier());

    other.reset();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), vertexArray.identifier());
    EXPECT_EQ(test::binding(GL_ELEMENT_ARRAY_BUFFER_BINDING), bound.identifier());
}

} // namespace
} // namespace kelo

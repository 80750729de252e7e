/*
 * Checks the life of a vertex array object: optional binding at construction, unbinding,
 * destruction and ordering. The binding is context-wide state, so the tests keep one array current
 * while another is unbound or destroyed, and then see which name remains bound.
 */
#include <kelo/buffer/VertexArray.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"

#include <optional>
#include <type_traits>

namespace kelo {
namespace {

static_assert(!std::is_copy_constructible_v<VertexArray> &&
              !std::is_copy_assignable_v<VertexArray>);

class VertexArrayTest : public test::GlTest {};

TEST_F(VertexArrayTest, BindsAtConstructionOnlyWhenAsked) {
    const VertexArray first(true);
    EXPECT_NE(first.identifier(), 0u);
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), first.identifier());

    // Must create a name yet leave the first array current.
    const VertexArray unbound(false);
    EXPECT_NE(unbound.identifier(), 0u);
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), first.identifier());

    const VertexArray bound(true);
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), bound.identifier());
}

TEST_F(VertexArrayTest, UnbindReleasesOnlyTheCurrentOne) {
    const VertexArray other(false);
    const VertexArray vertexArray(false);
    vertexArray.bind();

    // Unbinding an array that is not current has no effect.
    other.unbind();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), vertexArray.identifier());

    vertexArray.unbind();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), 0u);
}

TEST_F(VertexArrayTest, DestructionReleasesOnlyTheCurrentOne) {
    const VertexArray kept(true);
    std::optional<VertexArray> doomed(std::in_place, false);
    const GLuint name = doomed->identifier();
    doomed.reset();
    EXPECT_FALSE(glIsVertexArray(name));
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), kept.identifier());

    // This time the destroyed array is the current one, so the binding falls back to 0.
    doomed.emplace(true);
    doomed.reset();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), 0u);
}

TEST_F(VertexArrayTest, OrdersByIdentifierAndCallsGreaterThan) {
    const VertexArray a(false);
    const VertexArray b(false);
    // OpenGL promises no order for generated names, so the test sorts the two itself.
    const VertexArray& low = a.identifier() < b.identifier() ? a : b;
    const VertexArray& high = a.identifier() < b.identifier() ? b : a;

    // The call operator means greater than: the left object is the one called, the right one its
    // argument.
    EXPECT_TRUE(high(low));
    EXPECT_FALSE(low(high));
    EXPECT_FALSE(a(a));
    EXPECT_EQ(a <=> a, std::strong_ordering::equal);
    EXPECT_EQ(low <=> high, std::strong_ordering::less);
    EXPECT_TRUE(low < high && low <= high && high > low && high >= low && low != high);
    EXPECT_TRUE(a == a);
}

} // namespace
} // namespace kelo

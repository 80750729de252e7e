/*
 * Checks a buffer of vertex floats that also describes its attributes to a vertex array. Sizes,
 * capacities and write offsets count floats, whereas strides and attribute offsets are in bytes.
 * The attribute pointers name a particular buffer object, so the tests compare them again after
 * the store is replaced. Other tests cover per-instance data, range checks, appending, bindings,
 * and the comparison of layouts and identifiers.
 */
#include <kelo/buffer/VerticeBuffer.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace kelo {
namespace {

static_assert(!std::is_copy_constructible_v<VerticeBuffer> &&
              !std::is_copy_assignable_v<VerticeBuffer>);

// What one attribute should report: its number of components and its byte offset from the start of
// the store.
struct Attribute {
    GLint size;
    std::uintptr_t offset;
};

struct LayoutCase {
    std::list<layout::Value> layout;
    // Bytes from one vertex to the next, which is the layout's weight times sizeof(float).
    GLint stride;
    std::vector<Attribute> attributes;
};

/// Checks, with the vertex array bound, that each attribute reads its floats from the buffer.
void expectAttributes(const VertexArray& vertexArray, const VerticeBuffer& buffer,
                      const LayoutCase& layout) {
    // Attribute state belongs to the current vertex array, so the queries below need this one
    // bound.
    vertexArray.bind();
    for (GLuint index = 0; index < layout.attributes.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
                  static_cast<GLint>(buffer.identifier()));
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_SIZE),
                  layout.attributes[index].size);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE), layout.stride);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_DIVISOR), 0);
        EXPECT_EQ(test::attributeOffset(index), layout.attributes[index].offset);
    }
    // The index just past the layout must stay disabled, or the buffer would have set up more
    // attributes than it was given.
    const auto next = static_cast<GLuint>(layout.attributes.size());
    EXPECT_EQ(test::attribute(next, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
}

class VerticeBufferLayout : public test::GlTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(VerticeBufferLayout, DescribesInterleavedAttributesOfEachStore) {
    const VertexArray vertexArray(false);
    const auto stride = static_cast<std::size_t>(GetParam().stride);
    // The capacity is exactly one vertex. For a stride of 16 that is 4 floats, so the append of 5
    // below cannot fit.
    VerticeBuffer buffer(vertexArray, GetParam().layout, stride / sizeof(float), EditMode::Static);
    EXPECT_EQ(buffer.weight(), stride / sizeof(float));
    expectAttributes(vertexArray, buffer, GetParam());

    // Overflowing makes a new buffer object, which the attributes must follow.
    buffer << std::vector<float>(stride / sizeof(float) + 1, 1.0f);
    expectAttributes(vertexArray, buffer, GetParam());
}

// Each offset is the byte size of the attributes before it: in the second layout 3 floats put the
// next at 12, and one more puts the last at 16, with a stride of 8 * 4 = 32.
INSTANTIATE_TEST_SUITE_P(
    Layouts, VerticeBufferLayout,
    testing::Values(LayoutCase{{layout::Vec2, layout::Vec2}, 16, {{2, 0}, {2, 8}}},
                    LayoutCase{
                        {layout::Vec3, layout::Vec1, layout::Vec4}, 32, {{3, 0}, {1, 12}, {4, 16}}},
                    LayoutCase{{layout::Vec4}, 16, {{4, 0}}}));

struct VerticesCase {
    std::list<layout::Value> layout;
    // The number of floats appended, which need not be a multiple of the layout's weight.
    std::size_t floats;
    std::size_t vertices;
};

class VerticeBufferVertices : public test::GlTest,
                              public testing::WithParamInterface<VerticesCase> {};

TEST_P(VerticeBufferVertices, CountsWholeVerticesOnly) {
    const VertexArray vertexArray(false);
    VerticeBuffer buffer(vertexArray, GetParam().layout, 16, EditMode::Static);
    buffer << std::vector<float>(GetParam().floats, 0.5f);
    EXPECT_EQ(buffer.size(), GetParam().floats);
    EXPECT_EQ(buffer.vertices(), GetParam().vertices);
}

// With 4 floats per vertex, 18 floats make 4 vertices and leave 2 over; 2 floats do not fill one
// Vec3. The empty layout has a weight of 0, and its count must be 0 without dividing by it.
INSTANTIATE_TEST_SUITE_P(Layouts, VerticeBufferVertices,
                         testing::Values(VerticesCase{{layout::Vec2, layout::Vec2}, 16, 4},
                                         VerticesCase{{layout::Vec2, layout::Vec2}, 18, 4},
                                         VerticesCase{{layout::Vec3}, 2, 0},
                                         VerticesCase{{}, 3, 0}));

class VerticeBufferTest : public test::GlTest {};

// Instance data: attributes that advance per instance, a colour of four bytes among them,
// pointed at any instance, through every new store.
TEST_F(VerticeBufferTest, WithADivisorAdvancesPerInstanceFromThePointedInstance) {
    const VertexArray vertexArray(false);
    // Starts with no capacity; the final argument is the divisor, so the attributes advance once
    // per instance.
    VerticeBuffer buffer(vertexArray, {layout::Vec4, layout::Bytes4, layout::Vec2}, 0,
                         EditMode::Dynamic, 1);
    // Four floats, one float's room for the four bytes, and two floats.
    EXPECT_EQ(buffer.weight(), 7u);
    // Unlike a capacity given at construction, reallocating sets the size too: all 21 floats,
    // three instances, count as held at once and can be written anywhere.
    buffer.reallocate(3 * 7);
    EXPECT_EQ(buffer.size(), 21u);
    const std::vector<float> second{1, 2, 3, 4, 5, 6, 7};
    // The offset is in floats, so 7 is the start of the second instance. The matching extract runs
    // from 7 up to but excluding 14.
    buffer.write(7, second.data(), second.size());
    EXPECT_EQ(buffer.extract(7, 14), second);
    // Instance 2 begins at 2 * 28 = 56 bytes. The Vec4 sits there, the bytes 16 further at 72, and
    // the Vec2 4 further at 76.
    buffer.point(2);
    vertexArray.bind();
    const Attribute expected[] = {{4, 56}, {4, 72}, {2, 76}};
    for (GLuint index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_DIVISOR), 1);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 28);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
                  static_cast<GLint>(buffer.identifier()));
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_SIZE), expected[index].size);
        EXPECT_EQ(test::attributeOffset(index), expected[index].offset);
        // Only the colour is stored as unsigned bytes, normalized so that 0 to 255 reaches the
        // shader as 0 to 1.
        const bool bytes = index == 1;
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_TYPE),
                  bytes ? GL_UNSIGNED_BYTE : GL_FLOAT);
        EXPECT_EQ(test::attribute(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED),
                  bytes ? GL_TRUE : GL_FALSE);
    }
    GLint usage = 0;
    glGetNamedBufferParameteriv(buffer.identifier(), GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_DYNAMIC_DRAW);

    // Writing 7 floats at 15 would end at 22, one past the 21 held.
    EXPECT_THROW(buffer.write(15, second.data(), second.size()), std::out_of_range);
    // An offset beyond the end is refused even when there is nothing to write.
    EXPECT_THROW(buffer.write(22, second.data(), 0), std::out_of_range);
    // The refused writes must leave the stored floats as they were.
    EXPECT_EQ(buffer.extract(7, 14), second);
}

TEST_F(VerticeBufferTest, ConstructedFromValuesHoldsExactlyThem) {
    const VertexArray vertexArray(false);
    const std::vector<float> values{0.0f, 0.5f, 1.0f, 1.5f};
    const VerticeBuffer buffer(vertexArray, {layout::Vec2}, values, EditMode::Static);

    EXPECT_EQ(buffer.size(), 4u);
    EXPECT_EQ(buffer.max_size(), 4u);
    EXPECT_EQ(buffer.extract(), values);
    GLint usage = 0;
    glGetNamedBufferParameteriv(buffer.identifier(), GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_STATIC_DRAW);
}

TEST_F(VerticeBufferTest, AppendsChain) {
    const VertexArray vertexArray(false);
    VerticeBuffer buffer(vertexArray, {layout::Vec2}, 4, EditMode::Static);
    // The first two appends fill the capacity of 4, and the fifth float forces a new store that
    // has to keep the earlier ones.
    buffer << std::initializer_list<float>{1, 2} << std::vector<float>{3, 4}
           << std::vector<float>{5};
    EXPECT_EQ(buffer.extract(), (std::vector<float>{1, 2, 3, 4, 5}));
}

TEST_F(VerticeBufferTest, BindBindsItsVertexArrayToo) {
    const VertexArray vertexArray(false);
    const VerticeBuffer buffer(vertexArray, {layout::Vec2}, 4, EditMode::Static);
    // Makes another vertex array current, so that bind() has to switch back.
    const VertexArray other(true);

    buffer.bind();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), vertexArray.identifier());
    EXPECT_EQ(test::binding(GL_ARRAY_BUFFER_BINDING), buffer.identifier());

    buffer.unbind();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), 0u);
    EXPECT_EQ(test::binding(GL_ARRAY_BUFFER_BINDING), 0u);
}

TEST_F(VerticeBufferTest, BuffersNotCurrentLeaveBindingsAlone) {
    const VertexArray vertexArray(false);
    const VerticeBuffer bound(vertexArray, {layout::Vec2}, 4, EditMode::Static);
    // Both buffers share one vertex array. The list's type is spelled out because a bare braced
    // list cannot be forwarded through the optional's constructor.
    std::optional<VerticeBuffer> other(std::in_place, vertexArray, std::list{layout::Vec2},
                                       std::size_t{4}, EditMode::Static);
    bound.bind();

    // The vertex array of this buffer is current but the buffer is not, and that must be enough to
    // leave both bindings alone.
    other->unbind();
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), vertexArray.identifier());
    EXPECT_EQ(test::binding(GL_ARRAY_BUFFER_BINDING), bound.identifier());

    const GLuint name = other->identifier();
    other.reset();
    EXPECT_FALSE(glIsBuffer(name));
    EXPECT_EQ(test::binding(GL_VERTEX_ARRAY_BINDING), vertexArray.identifier());
    EXPECT_EQ(test::binding(GL_ARRAY_BUFFER_BINDING), bound.identifier());
}

TEST_F(VerticeBufferTest, ComparesLayoutsValueForValue) {
    const VertexArray vertexArray(false);
    const VerticeBuffer buffer(vertexArray, {layout::Vec2, layout::Vec4}, 6, EditMode::Static);
    EXPECT_TRUE(buffer.compare({layout::Vec2, layout::Vec4}));
    EXPECT_FALSE(buffer.compare({layout::Vec4, layout::Vec2}));
    EXPECT_FALSE(buffer.compare({layout::Vec2, layout::Vec4, layout::Vec2}));
    // Both layouts weigh 6 floats, so comparing the totals would wrongly call them equal.
    EXPECT_FALSE(buffer.compare({layout::Vec3, layout::Vec3}));
}

TEST_F(VerticeBufferTest, OrdersByIdentifierAndCallsLessThan) {
    const VertexArray vertexArray(false);
    const VerticeBuffer a(vertexArray, {layout::Vec2}, 2, EditMode::Static);
    const VerticeBuffer b(vertexArray, {layout::Vec2}, 2, EditMode::Static);
    const VerticeBuffer& low = a.identifier() < b.identifier() ? a : b;
    const VerticeBuffer& high = a.identifier() < b.identifier() ? b : a;

    // The call operator means less than here, the reverse of the one on VertexArray.
    EXPECT_TRUE(low(high));
    EXPECT_FALSE(high(low));
    EXPECT_EQ(a <=> a, std::strong_ordering::equal);
    EXPECT_TRUE(low < high && low <= high && high > low && high >= low && low != high);
}

} // namespace
} // namespace kelo

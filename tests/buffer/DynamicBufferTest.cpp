/*
 * Tests how the vertex and index buffers append, insert, extract and replace their data on a live
 * OpenGL context. The edit cases run through expectEdit for both kinds of buffer, which compares
 * what the buffer reports with the store read back from OpenGL. A label put on the buffer object
 * beforehand shows whether an edit kept that object or moved to a new one. The remaining tests
 * hold the store mapped to provoke or rule out mapping attempts, and check that set replaces the
 * store.
 */
#include <kelo/buffer/DynamicBuffer.hpp>

#include <kelo/buffer/ElementBuffer.hpp>
#include <kelo/buffer/VerticeBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

/// The whole store as OpenGL holds it, read without mapping.
template <typename T, GLenum target>
std::vector<T> stored(const DynamicBuffer<T, target>& buffer) {
    // OpenGL reports the size in bytes and counts spare capacity too: 16 bytes of floats give 4
    // values, of which only the first size() mean anything.
    GLint bytes = 0;
    glGetNamedBufferParameteriv(buffer.identifier(), GL_BUFFER_SIZE, &bytes);
    std::vector<T> values(static_cast<std::size_t>(bytes) / sizeof(T));
    glGetNamedBufferSubData(buffer.identifier(), 0, bytes, values.data());
    return values;
}

// A label stays with its buffer object, so a new object is told apart even when OpenGL hands out
// the freed name again.
void mark(const Buffer& buffer) {
    // The length of -1 tells OpenGL that the label ends at its null character.
    glObjectLabel(GL_BUFFER, buffer.identifier(), -1, "old");
}

bool marked(const Buffer& buffer) {
    // An object without a label yields an empty string, which compares unequal to the mark.
    char label[8] = {};
    glGetObjectLabel(GL_BUFFER, buffer.identifier(), sizeof label, nullptr, label);
    return std::string(label) == "old";
}

/// The buffer object the vertex array reads this buffer's data from.
GLuint recorded(const VertexArray& vertexArray, const VerticeBuffer&) {
    vertexArray.bind();
    return static_cast<GLuint>(test::attribute(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING));
}

// The element buffer binding is also state of the vertex array, so that has to be bound before the
// query.
GLuint recorded(const VertexArray& vertexArray, const ElementBuffer&) {
    vertexArray.bind();
    return test::binding(GL_ELEMENT_ARRAY_BUFFER_BINDING);
}

// Cases are written once in whole numbers and turned here into the element type under test, so 7
// becomes 7.0f for vertices.
template <typename T>
std::vector<T> as(const std::vector<unsigned int>& values) {
    return std::vector<T>(values.begin(), values.end());
}

// One edit and its outcome: `start` goes into a buffer of `capacity`, then `values` are appended,
// or inserted at `offset`, which must leave `expected`.
struct EditCase {
    const char* name;
    std::vector<unsigned int> start;
    std::size_t capacity;
    std::optional<std::size_t> offset; // none: push_back
    std::vector<unsigned int> values;
    std::vector<unsigned int> expected;
    // When set, the edit must end in a new buffer object whose capacity is exactly the new size;
    // otherwise the capacity stays.
    bool reallocates;
    // When set, the insert must throw and `expected` repeats `start`.
    bool outOfRange;
};

void PrintTo(const EditCase& edit, std::ostream* out) {
    *out << edit.name;
}

/// Runs one edit on a buffer of `capacity` that holds `start`, then checks the store, the counts,
/// the buffer object and what the vertex array records, and extract's bounds on the result.
template <typename Store>
void expectEdit(const VertexArray& vertexArray, Store& buffer, const EditCase& edit) {
    using T = typename decltype(buffer.extract())::value_type;
    buffer.push_back(as<T>(edit.start));
    // Marked only once the start values are in, so that a lost label can come from nothing but the
    // edit.
    mark(buffer);
    const GLuint before = buffer.identifier();

    if (edit.outOfRange) {
        EXPECT_THROW(buffer.insert(as<T>(edit.values), *edit.offset), std::out_of_range);
    } else if (edit.offset) {
        buffer.insert(as<T>(edit.values), *edit.offset);
    } else {
        buffer.push_back(as<T>(edit.values));
    }

    const std::vector<T> expected = as<T>(edit.expected);
    EXPECT_EQ(buffer.size(), expected.size());
    // Growth leaves no spare room: a fifth value pushed into a full store of 4 gives a capacity of
    // 5.
    EXPECT_EQ(buffer.max_size(), edit.reallocates ? expected.size() : edit.capacity);
    EXPECT_EQ(buffer.extract(), expected);
    const std::vector<T> store = stored(buffer);
    ASSERT_EQ(store.size(), buffer.max_size());
    EXPECT_EQ(
        std::vector<T>(store.begin(), store.begin() + static_cast<std::ptrdiff_t>(expected.size())),
        expected);
    EXPECT_EQ(marked(buffer), !edit.reallocates);
    // OpenGL may hand the freed name to the new object, and then glIsBuffer would rightly find a
    // buffer; the old name is tested only when it differs.
    if (edit.reallocates && buffer.identifier() != before) {
        EXPECT_FALSE(glIsBuffer(before));
    }
    // The vertex array must refer to the new object after a reallocation, or draws would go on
    // reading from the old one.
    EXPECT_EQ(recorded(vertexArray, buffer), buffer.identifier());

    const std::size_t size = buffer.size();
    EXPECT_EQ(buffer.extract(0, size), expected);
    if (size > 1) {
        // The second argument is the end of the range, not a count: with 5 values, extract(1, 4)
        // returns the 3 in the middle.
        EXPECT_EQ(buffer.extract(1, size - 1),
                  std::vector<T>(expected.begin() + 1, expected.end() - 1));
    }
    EXPECT_TRUE(buffer.extract(size, size).empty());
    try {
        buffer.extract(0, size + 1);
        ADD_FAILURE() << "extract past the size returned";
    } catch (const std::overflow_error& error) {
        EXPECT_STREQ(error.what(), "Cannot extract datas out of buffer.");
    }
    // A range that ends before it starts throws another type than one that ends past the size.
    EXPECT_THROW(buffer.extract(1, 0), std::out_of_range);
    EXPECT_EQ(buffer.extract(), expected);
}

class DynamicBufferEdit : public test::GlTest, public testing::WithParamInterface<EditCase> {};

// Both buffers take the same case on one vertex array, each in its own scope, and the trace names
// the one that failed.
TEST_P(DynamicBufferEdit, KeepsOrderAndReallocatesOnlyWhenFull) {
    const VertexArray vertexArray(false);
    {
        SCOPED_TRACE("vertices");
        VerticeBuffer buffer(vertexArray, {layout::Vec1}, GetParam().capacity, EditMode::Static);
        expectEdit(vertexArray, buffer, GetParam());
    }
    {
        SCOPED_TRACE("indices");
        ElementBuffer buffer(vertexArray, GetParam().capacity, EditMode::Static);
        expectEdit(vertexArray, buffer, GetParam());
    }
}

// Empty braces in the third place mean no offset, hence push_back, while 0 inserts at the front.
// The overlapping case puts 2 values at offset 1 of 5 in a store of 8: the tail of 4 moves up by
// 2, so its old and new places share elements and a careless copy would overwrite values not yet
// moved.
INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicBufferEdit,
    testing::Values(
        EditCase{"AppendFillingInPlace", {}, 4, {}, {1, 2, 3, 4}, {1, 2, 3, 4}, false, false},
        EditCase{"AppendPastFull", {1, 2, 3, 4}, 4, {}, {5}, {1, 2, 3, 4, 5}, true, false},
        EditCase{"AppendToEmptyStore", {}, 0, {}, {1, 2}, {1, 2}, true, false},
        EditCase{"AppendNothing", {1, 2}, 4, {}, {}, {1, 2}, false, false},
        EditCase{"InsertAtFrontInPlace", {1, 2, 3}, 5, 0, {7, 8}, {7, 8, 1, 2, 3}, false, false},
        EditCase{"InsertOverlappingTailInPlace",
                 {1, 2, 3, 4, 5},
                 8,
                 1,
                 {7, 8},
                 {1, 7, 8, 2, 3, 4, 5},
                 false,
                 false},
        EditCase{"InsertIntoFull", {1, 2, 3}, 3, 1, {7, 8}, {1, 7, 8, 2, 3}, true, false},
        EditCase{"InsertAtEndInPlace", {1, 2}, 3, 2, {9}, {1, 2, 9}, false, false},
        EditCase{"InsertNothingIntoFull", {1, 2}, 2, 1, {}, {1, 2}, false, false},
        EditCase{"InsertPastSize", {1, 2}, 4, 3, {9}, {1, 2}, false, true},
        EditCase{"InsertPastSizeOfFull", {1, 2}, 2, 3, {9}, {1, 2}, false, true}),
    test::caseName<EditCase>);

class DynamicBufferTest : public test::GlTest {};

#ifndef __EMSCRIPTEN__ // WebGL maps no buffer: the engine writes there with glBufferSubData
/// Runs `operation` while the store is already mapped, so that its own mapping fails.
template <typename Operation>
void whileMapped(const VerticeBuffer& buffer, Operation operation) {
    ASSERT_NE(glMapNamedBuffer(buffer.identifier(), GL_READ_ONLY), nullptr);
    {
        test::ExpectedGlErrors errors; // mapping a mapped store is refused on purpose
        // std::overflow_error derives from std::runtime_error, so it has to be caught first, or a
        // range error would pass into the handler for mapping failures.
        try {
            operation();
            ADD_FAILURE() << "a null mapping went unnoticed";
        } catch (const std::overflow_error&) {
            ADD_FAILURE() << "a null mapping reported as a range error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "cannot map buffer " + std::to_string(buffer.identifier()));
        }
        // An OpenGL error must have been recorded, which shows that the operation really tried to
        // map the store.
        EXPECT_GT(errors.count(), 0);
    }
    glUnmapNamedBuffer(buffer.identifier());
}

TEST_F(DynamicBufferTest, UnmappableStoreThrowsAndChangesNothing) {
    const VertexArray vertexArray(false);
    VerticeBuffer buffer(vertexArray, {layout::Vec1}, 4, EditMode::Static);
    buffer << std::vector<float>{1, 2, 3};
    mark(buffer);
    const std::vector<float> content{1, 2, 3};

    // The store holds 3 of 4 values: one more fits in place, two more would make 5 and need a new
    // store, and the extract only reads.
    whileMapped(buffer, [&] { buffer.push_back({4}); });
    whileMapped(buffer, [&] { buffer.insert({5, 6}, 0); }); // would reallocate
    whileMapped(buffer, [&] { buffer.extract(1, 2); });

    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.max_size(), 4u);
    EXPECT_TRUE(marked(buffer));
    EXPECT_EQ(buffer.extract(), content);
}

TEST_F(DynamicBufferTest, EmptyRangesNeedNoMapping) {
    const VertexArray vertexArray(false);
    VerticeBuffer buffer(vertexArray, {layout::Vec1}, std::vector<float>{1, 2}, EditMode::Static);
    ASSERT_NE(glMapNamedBuffer(buffer.identifier(), GL_READ_ONLY), nullptr);

    // Any mapping attempt here would be an OpenGL error, which fails the test.
    EXPECT_TRUE(buffer.extract(1, 1).empty());
    buffer.push_back({});
    buffer.insert({}, 0);

    // Unmapped before the full extract below, which does need a mapping of its own.
    glUnmapNamedBuffer(buffer.identifier());
    EXPECT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer.extract(), (std::vector<float>{1, 2}));
}
#endif

TEST_F(DynamicBufferTest, SetReplacesTheStore) {
    const VertexArray vertexArray(false);
    VerticeBuffer buffer(vertexArray, {layout::Vec1}, std::vector<float>{1, 2}, EditMode::Static);
    mark(buffer);

    buffer.set({3, 4, 5});
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.max_size(), 3u);
    EXPECT_EQ(stored(buffer), (std::vector<float>{3, 4, 5}));
    // The lost label shows that the values went into a new buffer object.
    EXPECT_FALSE(marked(buffer));

    // Setting nothing gives up the capacity too, rather than keeping the 3 places for later.
    buffer.set({});
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.max_size(), 0u);
    EXPECT_TRUE(buffer.extract().empty());
}

} // namespace
} // namespace kelo

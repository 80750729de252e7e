#pragma once

#include <kelo/buffer/Buffer.hpp>

#include <compare>

namespace kelo {

class Context;

/// A vertex array object; buffers built on it record their layout in it.
class VertexArray : public Buffer {
public:
    /// Makes the name, and binds it only when `bindNow` is true.
    explicit VertexArray(bool bindNow);
    /// Deletes the name on the context that made it.
    virtual ~VertexArray();

    VertexArray(const VertexArray&) = delete; // one owner per GL name
    VertexArray& operator=(const VertexArray&) = delete;

    void bind() const override;
    /// Binds 0, but only when this vertex array is the current one.
    void unbind() const override;
    GLuint identifier() const override { return m_identifier; }

    bool operator==(const VertexArray& other) const { return m_identifier == other.m_identifier; }
    std::strong_ordering operator<=>(const VertexArray& other) const {
        return m_identifier <=> other.m_identifier;
    }
    /// True when this identifier is greater than the other's.
    bool operator()(const VertexArray& other) const { return *this > other; }

private:
    const Context* m_context;
    GLuint m_identifier = 0;
};

} // namespace kelo

#pragma once

#include <kelo/buffer/Buffer.hpp>
#include <kelo/buffer/EditMode.hpp>
#include <kelo/buffer/VertexArray.hpp>
#include <kelo/platform/Context.hpp>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {

/// A growable OpenGL buffer of `T` that belongs to one vertex array, whose elements live only in
/// the OpenGL store: edits that fit are made in place through a mapping, others read the store
/// back and create a new one of exactly the new size. The vertex array is bound before the
/// buffer, so that it records an element array; it must outlive the buffer.
template <typename T, GLenum target>
class DynamicBuffer : public Buffer {
    static_assert(target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER);

public:
    /// Keeps the counts, the usage hint and the current context; makes no OpenGL call of its
    /// own: the derived constructor calls `generate`, so that its own part of it runs as well.
    DynamicBuffer(const VertexArray& vertexArray, std::size_t capacity, std::size_t size,
                  EditMode mode)
        : m_context(&Context::Current()), m_vertexArray(vertexArray), m_capacity(capacity),
          m_size(size), m_mode(mode) {}
    /// Releases the bindings (`unbind`), then deletes the buffer object, on its context.
    virtual ~DynamicBuffer() {
        const Context::Scope scope(*m_context);
        DynamicBuffer::unbind();
        glDeleteBuffers(1, &m_identifier);
    }

    DynamicBuffer(const DynamicBuffer&) = delete; // one owner per GL name
    DynamicBuffer& operator=(const DynamicBuffer&) = delete;

    /// Binds the vertex array, then this buffer; nothing before the first store.
    void bind() const override {
        if (m_identifier != 0) {
            m_vertexArray.bind();
            glBindBuffer(target, m_identifier);
        }
    }
    /// Releases the vertex array, then the buffer binding, but only when this buffer is the
    /// current one; the vertex array goes first so that it keeps an element array.
    void unbind() const override {
        constexpr GLenum binding =
            target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING;
        GLint current = 0;
        glGetIntegerv(binding, &current);
        if (static_cast<GLuint>(current) == m_identifier) {
            m_vertexArray.unbind();
            glBindBuffer(target, 0);
        }
    }
    GLuint identifier() const override { return m_identifier; }

    /// Elements in use.
    std::size_t size() const { return m_size; }
    /// Elements the current store has room for.
    std::size_t max_size() const { return m_capacity; }

    /// Replaces the buffer object with a new one, of `max_size()` elements filled from `values`,
    /// or left undefined when `values` is empty; `values` must then hold at least `max_size()`
    /// elements. The vertex array and the new buffer stay bound.
    virtual void generate(const std::vector<T>& values) {
        m_vertexArray.bind();
        if (m_identifier != 0) {
            glBindBuffer(target, 0);
            glDeleteBuffers(1, &m_identifier);
        }
        glGenBuffers(1, &m_identifier);
        glBindBuffer(target, m_identifier);
        glBufferData(target, static_cast<GLsizeiptr>(m_capacity * sizeof(T)),
                     values.empty() ? nullptr : values.data(), static_cast<GLenum>(m_mode));
    }

    void push_back(const std::vector<T>& values) { insert(values, m_size); }

    /// Inserts `values` before element `offset`; throws std::out_of_range past `size()`, and
    /// std::runtime_error, changing nothing, when the store cannot be mapped.
    void insert(const std::vector<T>& values, std::size_t offset) {
        if (offset > m_size) {
            throw std::out_of_range("cannot insert at offset " + std::to_string(offset) +
                                    " past size " + std::to_string(m_size));
        }
        if (values.empty()) {
            return;
        }
        if (m_size + values.size() > m_capacity) {
            std::vector<T> content = extract();
            content.insert(content.begin() + static_cast<std::ptrdiff_t>(offset), values.begin(),
                           values.end());
            set(content);
            return;
        }
#ifdef __EMSCRIPTEN__
        // WebGL maps nothing: the tail is read back and written again behind the new values.
        const std::vector<T> tail = extract(offset, m_size);
        m_size += values.size();
        write(offset, values.data(), values.size());
        // An empty upload would be taken as the rest of the whole heap.
        if (!tail.empty()) {
            write(offset + values.size(), tail.data(), tail.size());
        }
#else
        T* const store = map(GL_READ_WRITE);
        std::copy_backward(store + offset, store + m_size, store + m_size + values.size());
        std::copy(values.begin(), values.end(), store + offset);
        glUnmapBuffer(target);
        m_size += values.size();
#endif
    }

    std::vector<T> extract() const {
        return extract(0, m_size);
    }

    /// Elements `first` up to but not including `last`. Throws std::overflow_error past `size()`,
    /// std::out_of_range when `first` is past `last`, and std::runtime_error when the store
    /// cannot be mapped.
    std::vector<T> extract(std::size_t first, std::size_t last) const {
        if (last > m_size) {
            throw std::overflow_error("Cannot extract datas out of buffer.");
        }
        if (first > last) {
            throw std::out_of_range("cannot extract from " + std::to_string(first) + " to " +
                                    std::to_string(last) + ": first is past last");
        }
        std::vector<T> values;
        if (first == last) {
            return values;
        }
#ifdef __EMSCRIPTEN__
        values.resize(last - first);
        bind();
        glGetBufferSubData(target, static_cast<GLintptr>(first * sizeof(T)),
                           static_cast<GLsizeiptr>(values.size() * sizeof(T)), values.data());
#else
        // Allocated before mapping, so nothing can throw while the store is mapped.
        values.reserve(last - first);
        const T* const store = map(GL_READ_ONLY);
        values.assign(store + first, store + last);
        glUnmapBuffer(target);
#endif
        return values;
    }

    /// Replaces the store with one holding exactly `values`.
    void set(const std::vector<T>& values) {
        m_capacity = values.size();
        m_size = values.size();
        generate(values);
    }

    /// Replaces the store with an undefined one of `count` elements, all in use, for a caller
    /// that fills it with `write`.
    void reallocate(std::size_t count) {
        m_capacity = count;
        m_size = count;
        generate({});
    }

    /// Overwrites `count` elements from `offset` on with `values`, in place; throws
    /// std::out_of_range, changing nothing, past `size()`.
    void write(std::size_t offset, const T* values, std::size_t count) {
        if (offset > m_size || count > m_size - offset) {
            throw std::out_of_range("cannot write " + std::to_string(count) + " elements at " +
                                    std::to_string(offset) + " past size " +
                                    std::to_string(m_size));
        }
        bind();
        glBufferSubData(target, static_cast<GLintptr>(offset * sizeof(T)),
                        static_cast<GLsizeiptr>(count * sizeof(T)), values);
    }

private:
#ifndef __EMSCRIPTEN__
    /// Binds and maps the whole store; never hands out a null mapping.
    T* map(GLenum access) const {
        bind();
        T* const store = static_cast<T*>(glMapBuffer(target, access));
        if (store == nullptr) {
            throw std::runtime_error("cannot map buffer " + std::to_string(identifier()));
        }
        return store;
    }
#endif

    const Context* m_context; // the context the buffer is made and deleted on
    const VertexArray& m_vertexArray;
    GLuint m_identifier = 0;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    const EditMode m_mode = EditMode::Static;
};

} // namespace kelo

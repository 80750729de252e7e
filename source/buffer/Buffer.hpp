#pragma once

#include <GL/glew.h>

namespace kelo {

/// What every wrapper of an OpenGL object offers: binding, release and its OpenGL name.
class Buffer {
public:
    virtual void bind() const = 0;
    virtual void unbind() const = 0;
    virtual GLuint identifier() const = 0;

protected:
    // Never deleted through a Buffer pointer.
    ~Buffer() = default;
};

} // namespace kelo

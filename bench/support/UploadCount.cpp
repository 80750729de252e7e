/*
 * Measures buffer uploads by swapping GLEW's function pointers. The constructor zeroes the count,
 * saves the three loaded pointers and installs functions that add the size and forward to the
 * saved ones; the destructor restores them. GLEW must be initialised first, as the pointers are
 * null until then.
 */
#include "support/UploadCount.hpp"

#include <GL/glew.h>

namespace kelo::bench {
namespace {

// At namespace scope because OpenGL's signatures leave no room to pass an object to the counting
// functions.
std::size_t uploadedBytes = 0;
PFNGLBUFFERSUBDATAPROC realBufferSubData = nullptr;
PFNGLBUFFERDATAPROC realBufferData = nullptr;
PFNGLMAPBUFFERRANGEPROC realMapBufferRange = nullptr;

void GLAPIENTRY countSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    uploadedBytes += static_cast<std::size_t>(size);
    realBufferSubData(target, offset, size, data);
}
void GLAPIENTRY countData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    // Null data only reserves storage, so it adds nothing.
    uploadedBytes += data == nullptr ? 0 : static_cast<std::size_t>(size);
    realBufferData(target, size, data, usage);
}
void* GLAPIENTRY countMapRange(GLenum target, GLintptr offset, GLsizeiptr length,
                               GLbitfield access) {
    uploadedBytes += static_cast<std::size_t>(length);
    return realMapBufferRange(target, offset, length, access);
}

} // namespace

UploadCount::UploadCount() {
    uploadedBytes = 0;
    realBufferSubData = glBufferSubData;
    realBufferData = glBufferData;
    realMapBufferRange = glMapBufferRange;
    glBufferSubData = countSubData;
    glBufferData = countData;
    glMapBufferRange = countMapRange;
}

UploadCount::~UploadCount() {
    glBufferSubData = realBufferSubData;
    glBufferData = realBufferData;
    glMapBufferRange = realMapBufferRange;
}

std::size_t UploadCount::bytes() const {
    return uploadedBytes;
}

} // namespace kelo::bench

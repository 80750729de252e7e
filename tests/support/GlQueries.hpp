#pragma once

#include <kelo/texture/Texture.hpp>

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace kelo::test {

/// One integer of OpenGL's state, as glGetIntegerv reports it.
GLint integer(GLenum name);
/// The object name OpenGL holds for a binding point (GL_FRAMEBUFFER_BINDING, ...).
GLuint binding(GLenum name);
/// The viewport: x, y, width, height.
std::array<GLint, 4> viewport();
/// The 2D texture bound on texture unit `unit`; the active unit is left as it was.
GLuint boundTexture(unsigned int unit);

/// A parameter of the bound framebuffer's attachment `point`.
GLint attachment(GLenum point, GLenum name);
/// A parameter of `texture`, which is bound first.
GLint textureParameter(const Texture& texture, GLenum name);
/// A parameter of the bound renderbuffer.
GLint renderbufferParameter(GLenum name);
/// A property of vertex attribute `index` of the bound vertex array.
GLint attribute(GLuint index, GLenum property);
/// The byte offset of vertex attribute `index` of the bound vertex array.
std::uintptr_t attributeOffset(GLuint index);

/// How many names are scanned for live objects: enough for a test binary's whole run.
constexpr GLuint ScannedNames = 4096;

/// Every name of each kind of OpenGL object that exists among the first `ScannedNames`, by kind
/// ("texture", "buffer", "vertex array", "framebuffer", "renderbuffer", "shader", "program"):
/// what a leak adds to. glIs* is true only once a name has been bound or made into its object.
std::map<std::string, std::set<GLuint>> liveNames();
/// Shader objects alive now. Names are handed out in increasing order, so every live one lies
/// below a fresh name, however many a test has made.
int liveShaders();

} // namespace kelo::test

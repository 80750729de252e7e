// The browser's suites only, included first in each of their sources: the OpenGL entry points the
// tests swap for recording ones, as they swap GLEW's pointers on the desktop. The linker sends the
// engine's calls of these through the same pointers (--wrap, tests/CMakeLists.txt).
#pragma once

#include <GL/glew.h>

// Each entry point: its name, its pointer's type, its parameters and the arguments passing them on.
#define KELO_WEB_ENTRY_POINTS(entry)                                                                  \
    entry(glBufferData, PFNGLBUFFERDATAPROC, void,                                                 \
          (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                        \
          (target, size, data, usage))                                                             \
    entry(glBufferSubData, PFNGLBUFFERSUBDATAPROC, void,                                           \
          (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),                     \
          (target, offset, size, data))                                                            \
    entry(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC, void,                               \
          (GLenum mode, GLint first, GLsizei count, GLsizei instances),                            \
          (mode, first, count, instances))

#define KELO_WEB_POINTER(name, type, result, parameters, arguments) extern "C" type kelo_##name;
KELO_WEB_ENTRY_POINTS(KELO_WEB_POINTER)
#undef KELO_WEB_POINTER

#ifndef KELO_WEB_ENTRY_POINTS_DEFINED
#define glBufferData kelo_glBufferData
#define glBufferSubData kelo_glBufferSubData
#define glDrawArraysInstanced kelo_glDrawArraysInstanced
// The engine maps nothing in a browser: a test that records mappings finds none.
inline PFNGLMAPBUFFERPROC kelo_glMapBuffer = nullptr;
inline PFNGLMAPBUFFERRANGEPROC kelo_glMapBufferRange = nullptr;
#define glMapBuffer kelo_glMapBuffer
#define glMapBufferRange kelo_glMapBufferRange
#endif

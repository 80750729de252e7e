// The browser's suites only, included first in each of their sources: the OpenGL entry points the
// tests swap for recording ones, as they swap GLEW's pointers on the desktop. The linker sends the
// engine's calls of these through the same pointers (--wrap, tests/CMakeLists.txt).
#pragma once

#include <GL/glew.h>

extern "C" {
extern PFNGLBUFFERDATAPROC kelo_glBufferData;
extern PFNGLBUFFERSUBDATAPROC kelo_glBufferSubData;
extern PFNGLDRAWARRAYSINSTANCEDPROC kelo_glDrawArraysInstanced;
extern PFNGLDRAWELEMENTSINSTANCEDPROC kelo_glDrawElementsInstanced;
}

#ifndef KELO_WEB_ENTRY_POINTS_DEFINED
#define glBufferData kelo_glBufferData
#define glBufferSubData kelo_glBufferSubData
#define glDrawArraysInstanced kelo_glDrawArraysInstanced
#define glDrawElementsInstanced kelo_glDrawElementsInstanced
// The engine maps nothing in a browser: a test that records mappings finds none.
inline PFNGLMAPBUFFERPROC kelo_glMapBuffer = nullptr;
inline PFNGLMAPBUFFERRANGEPROC kelo_glMapBufferRange = nullptr;
#define glMapBuffer kelo_glMapBuffer
#define glMapBufferRange kelo_glMapBufferRange
#endif

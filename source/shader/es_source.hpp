#pragma once

#include <string>

namespace kelo {

/// The shader as GLSL ES 3.00, the language of WebGL2, compiles it: a desktop version line becomes
/// `#version 300 es`, followed by the precisions ES asks for and the desktop leaves unsaid. A
/// source written for ES already, or one with no version line, is returned as it is.
std::string es_source(const std::string& code);

} // namespace kelo

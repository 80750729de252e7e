#pragma once

#include <GL/glew.h>

#include <filesystem>
#include <string>

namespace kelo::bench {

/// The text of the file at `path`; throws when it cannot be read.
std::string fileText(const std::filesystem::path& path);

/// A program linked from a vertex and a fragment stage; throws, with the driver's log, when a
/// stage does not compile or the program does not link.
GLuint linkProgram(const char* vertex, const char* fragment);

} // namespace kelo::bench

/*
 * Keeps one folder for the whole process in a function-local static, created at the first call,
 * whoever makes it.
 */
#include <kelo/shader/shader_directory.hpp>

namespace kelo {
namespace {

std::filesystem::path& directory() {
    static std::filesystem::path folder = "assets/shaders";
    return folder;
}

} // namespace

const std::filesystem::path& shaderDirectory() {
    return directory();
}

void setShaderDirectory(const std::filesystem::path& folder) {
    directory() = folder;
}

} // namespace kelo

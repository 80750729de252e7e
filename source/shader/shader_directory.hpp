#pragma once

#include <filesystem>

namespace kelo {

/// The folder the draw groups read their shaders from when they are made: `assets/shaders`,
/// relative to the working directory, until `setShaderDirectory` names another. The installed
/// package names its copies in CMake as `kelo_SHADER_DIR`.
const std::filesystem::path& shaderDirectory();
/// Makes the groups made from now on read their shaders from `directory`; a relative one stays
/// relative to the working directory of the moment each group is made.
void setShaderDirectory(const std::filesystem::path& directory);

} // namespace kelo

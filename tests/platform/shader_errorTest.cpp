/*
 * Pins the message of shader_error, which puts the shader's canonical path, or a fixed word when
 * there is no path, in front of the compile log.
 */
#include <kelo/platform/shader_error.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kelo::error {
namespace {

TEST(ShaderError, WithoutPathStartsWithUnknow) {
    EXPECT_STREQ(shader_error("abc", nullptr).what(), "Unknow : \nabc");
}

TEST(ShaderError, NamesARelativeFileByItsCanonicalPath) {
    const auto directory = std::filesystem::temp_directory_path() / "kelo-shader-error";
    std::filesystem::create_directories(directory / "sub");
    std::ofstream(directory / "broken.vert") << "void main() {}";
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the directory is removed. The message is read after that, when "../broken.vert" no longer
    // leads to the file, so the constructor must already have resolved it.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(directory / "sub");
    const std::filesystem::path relative = "../broken.vert";

    const shader_error error("0:1(1): error: syntax", &relative);

    std::filesystem::current_path(previous);
    const auto canonical = std::filesystem::canonical(directory / "broken.vert").string();
    EXPECT_EQ(std::string(error.what()), canonical + " : \n 0:1(1): error: syntax");
    std::filesystem::remove_all(directory);
}

TEST(ShaderError, MissingFileRaisesTheFileSystemError) {
    const std::filesystem::path missing = "no/such/shader.frag";
    EXPECT_THROW(shader_error("log", &missing), // NOLINT(bugprone-throw-keyword-missing)
                 std::filesystem::filesystem_error);
}

} // namespace
} // namespace kelo::error

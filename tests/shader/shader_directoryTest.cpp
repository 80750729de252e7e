#include <kelo/shader/shader_directory.hpp>

#include <kelo/engine/FrameBufferGroup.hpp>
#include <kelo/engine/ImageGroup.hpp>

#include "support/GlTest.hpp"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>

namespace kelo {
namespace {

namespace fs = std::filesystem;

/// An empty folder and a folder of copies of the shaders, both gone after the test, and the
/// default folder back.
class ShaderDirectoryTest : public test::GlTest {
protected:
    void SetUp() override {
        m_root = fs::path(testing::TempDir()) / ("kelo-shaders-" + std::to_string(getpid()));
        fs::create_directories(m_root / "empty");
        fs::copy(fs::path(KELO_SOURCE_DIR) / "assets" / "shaders", m_root / "copies",
                 fs::copy_options::recursive); // with the twins for GLSL ES
    }
    void TearDown() override {
        setShaderDirectory("assets/shaders");
        fs::remove_all(m_root);
        test::GlTest::TearDown();
    }

    fs::path m_root;
};

TEST_F(ShaderDirectoryTest, IsTheAssetsFolderOfTheWorkingDirectoryByDefault) {
    EXPECT_EQ(shaderDirectory(), fs::path("assets/shaders"));
}

TEST_F(ShaderDirectoryTest, GroupsReadTheirShadersFromTheFolderSet) {
    // Away from the project root, the default folder holds nothing.
    const fs::path root = fs::current_path();
    fs::current_path(m_root);
    setShaderDirectory(m_root / "copies");
    EXPECT_EQ(shaderDirectory(), m_root / "copies");
    EXPECT_NO_THROW(ImageGroup());
    EXPECT_NO_THROW(FrameBufferGroup());

    setShaderDirectory("empty");
    const std::pair<std::function<void()>, std::string> groups[] = {
        {[] { ImageGroup(); }, "empty/Image-Instanced-Fat.vert"},
        {[] { FrameBufferGroup(); }, "empty/FrameBuffer-Instanced.vert"},
    };
    for (const auto& [make, file] : groups) {
        try {
            make();
            ADD_FAILURE() << "made without " << file;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
        }
    }
    fs::current_path(root);
}

} // namespace
} // namespace kelo

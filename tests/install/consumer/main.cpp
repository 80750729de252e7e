#include <kelo/kelo.hpp>

#include <GL/glew.h>

// The program's own decoder: the engine's must not clash with it at link time.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

std::array<unsigned char, 4> pixel(int x, int y) {
    std::array<unsigned char, 4> bytes{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

// The engine decodes the picture as the program's own decoder does.
bool decodedAlike(const char* path) {
    const kelo::TextureBuffer engine(path, false);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* const own = stbi_load(path, &width, &height, &channels, 0);
    const std::size_t size = std::size_t(width) * std::size_t(height) * std::size_t(channels);
    const bool alike = own != nullptr && engine.width() == unsigned(width) &&
                       engine.height() == unsigned(height) &&
                       kelo::TextureBuffer::BytePerPixel(engine.format()) == unsigned(channels) &&
                       std::memcmp(engine.data_ptr(), own, size) == 0;
    stbi_image_free(own);
    return alike;
}

} // namespace

// Decodes a picture through the engine beside the program's own decoder, then draws one frame with
// the installed engine and its installed shaders: a white square in the middle of the window's
// clear colour. Every dependency the package brings is needed for that.
int main() {
    try {
        const kelo::error::opengl_error error(GL_OUT_OF_MEMORY);
        if (std::strcmp(error.what(), "GL OUT OF MEMORY") != 0) {
            std::cerr << "unexpected error text: " << error.what() << std::endl;
            return 1;
        }
        if (!decodedAlike(PICTURE)) {
            std::cerr << "the engine and the program decode " PICTURE " differently" << std::endl;
            return 1;
        }

        kelo::Window window;
        window.open("kelo consumer", 64, 64);
        const std::array<unsigned char, 4> white{255, 255, 255, 255};
        kelo::Texture texture(0, GL_TEXTURE_2D);
        texture.store(kelo::TextureBuffer(1, 1, white.data(), GL_RGBA));
        kelo::Image image(texture);
        image.setSize({32.0f, 32.0f});
        image.setPosition({16.0f, 16.0f});
        kelo::ImageGroup group;
        group.add(image);
        const kelo::Renderer renderer(64.0f, 64.0f);
        kelo::GraphicEngine engine(window);
        engine.push(0, renderer);
        engine.push(0, 0, group);

        engine.step();

        // llvmpipe keeps the back buffer as it was across the swap.
        const std::array<unsigned char, 4> sky{135, 170, 255, 255};
        if (pixel(32, 32) != white || pixel(4, 4) != sky) {
            std::cerr << "the frame does not show the square on the clear colour" << std::endl;
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}

#include <platform/opengl_error.hpp>

#include <GL/glew.h>

#include <cstring>
#include <iostream>

int main() {
    // Links the engine and its dependencies without needing a display.
    const kelo::error::opengl_error error(GL_OUT_OF_MEMORY);
    std::cout << error.what() << std::endl;
    return std::strcmp(error.what(), "GL OUT OF MEMORY") == 0 ? 0 : 1;
}

/*
 * Reads the texture back as RGBA through read_texels and keeps each texel's fourth byte: texel 2
 * takes byte 11.
 */
#include <kelo/texture/read_alpha.hpp>

#include <kelo/texture/read_texels.hpp>

#include <cstddef>

namespace kelo {

std::vector<std::uint8_t> read_alpha(const Texture& texture) {
    const std::vector<std::uint8_t> rgba = read_texels(texture);
    std::vector<std::uint8_t> alpha(rgba.size() / 4);
    for (std::size_t texel = 0; texel < alpha.size(); ++texel) {
        alpha[texel] = rgba[texel * 4 + 3];
    }
    return alpha;
}

} // namespace kelo

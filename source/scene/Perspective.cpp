/*
 * Hands the four plain fields to GLM, the angle turned from degrees into radians.
 */
#include <kelo/scene/Perspective.hpp>

#include <glm/gtc/matrix_transform.hpp>

namespace kelo {

glm::mat4 Perspective::matrix() const {
    return glm::mat4(glm::perspective(glm::radians(fov), ratio, near, far));
}

} // namespace kelo

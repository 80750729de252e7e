#pragma once

#include "support/MatrixNear.hpp"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kelo::test {

/// A row of a camera's table of setters: the change, the matrix it leaves alone, and both
/// matrices as they must be after it.
template <typename CameraClass>
struct CameraChange {
    std::string name;
    std::function<void(CameraClass&)> change;
    const glm::mat4& (CameraClass::*readFirst)() const; // the matrix the change leaves alone
    glm::mat4 view, projection;
};

/// Makes `c`'s change on `camera`: neither matrix may be computed before a read, and reading the
/// one the change leaves alone brings both up to date.
template <typename CameraClass>
void expectMarkedUntilRead(CameraClass& camera, const CameraChange<CameraClass>& c) {
    const glm::mat4& view = camera.view();
    const glm::mat4& projection = camera.projection();
    const glm::mat4 viewBefore = view;
    const glm::mat4 projectionBefore = projection;

    c.change(camera);
    EXPECT_TRUE(matrixNear(view, viewBefore, 0.0f)) << "computed before a read";
    EXPECT_TRUE(matrixNear(projection, projectionBefore, 0.0f)) << "computed before a read";

    (camera.*c.readFirst)();
    EXPECT_TRUE(matrixNear(view, c.view));
    EXPECT_TRUE(matrixNear(projection, c.projection));
}

} // namespace kelo::test

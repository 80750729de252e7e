#pragma once

#include <kelo/platform/Window.hpp>

#include <gtest/gtest.h>

namespace kelo::test {

/// The window of this test binary, opened once with a current OpenGL context before any test.
Window& window();

/// Base of tests that use OpenGL. Any OpenGL error reported while a test runs fails it, unless an
/// `ExpectedGlErrors` is alive.
class GlTest : public testing::Test {
protected:
    void TearDown() override;
};

/// While alive, OpenGL errors are expected: they are counted instead of failing the test, and
/// whatever codes are still pending are drained when it goes.
class ExpectedGlErrors {
public:
    ExpectedGlErrors();
    ~ExpectedGlErrors();

    ExpectedGlErrors(const ExpectedGlErrors&) = delete;
    ExpectedGlErrors& operator=(const ExpectedGlErrors&) = delete;

    /// Errors reported through debug output since construction.
    int count() const;

private:
    int m_start = 0;
};

} // namespace kelo::test

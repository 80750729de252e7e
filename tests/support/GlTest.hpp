#pragma once

#include <kelo/platform/Window.hpp>

#include <gtest/gtest.h>

namespace kelo::test {

/// The window of this test binary, opened once with a current OpenGL context before any test:
/// a debug context, otherwise made without hints, or of OpenGL 4.1 core profile and forward
/// compatible when the environment sets KELO_TEST_CONTEXT=core; headless when no display can be
/// opened.
Window& window();

/// True when this run's context is the core one (KELO_TEST_CONTEXT=core).
bool onCoreContext();

/// Why a test that drives a real window through the X server skips: the run has no display, so
/// the test window is headless.
inline constexpr const char* NeedsXServer =
    "drives a real window through the X server, and this run has no display";

/// The options of the suite's two contexts, both debug contexts and headless without a display:
/// the default one, made with no other hint, or the core one, of OpenGL 4.1 core profile and
/// forward compatible.
WindowOptions testContext(bool core);

/// Reports every OpenGL error of the current context as a failure of the running test, unless
/// an `ExpectedGlErrors` is alive; the context must be a debug one. In a browser, which has no
/// debug output, the error flags are read when a test ends and when expecting starts and stops.
void watchGlErrors();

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

    /// Errors reported since construction (in a browser: error flags found set).
    int count() const;

private:
    int m_start = 0;
};

} // namespace kelo::test

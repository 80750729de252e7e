#include <kelo/platform/Window.hpp>

#include "support/Child.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/XClient.hpp"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <array>
#include <unistd.h>

namespace kelo {
namespace {

using test::window;

class WindowTest : public test::GlTest {};

TEST_F(WindowTest, DoesNothingBeforeOpen) {
    Window unopened;
    EXPECT_FALSE(unopened.isOpen());
    EXPECT_EQ(unopened.width(), 0);
    EXPECT_EQ(unopened.height(), 0);
    unopened.setTitle("ignored");
    unopened.resize(10, 10);
    unopened.close();
    unopened.swapBuffers();
    EXPECT_FALSE(unopened.isOpen());
    EXPECT_EQ(unopened.width(), 0);
}

TEST_F(WindowTest, OpensWithItsSizeAndViewport) {
    EXPECT_TRUE(window().isOpen());
    EXPECT_EQ(window().width(), 360);
    EXPECT_EQ(window().height(), 360);
    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 360, 360}));
    EXPECT_NE(glfwGetCurrentContext(), nullptr);
}

TEST_F(WindowTest, SecondOpenChangesNothing) {
    test::XClient x;
    const auto id = x.findWindow(getpid());
    ASSERT_TRUE(id);
    const std::string title = x.title(*id);
    GLFWwindow* const context = glfwGetCurrentContext();

    window().open("Another", 100, 50);

    EXPECT_EQ(glfwGetCurrentContext(), context);
    EXPECT_EQ(x.title(*id), title);
    EXPECT_EQ(window().width(), 360);
    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 360, 360}));
}

TEST_F(WindowTest, SetTitleRenamesTheWindow) {
    test::XClient x;
    const auto id = x.findWindow(getpid());
    ASSERT_TRUE(id);
    window().setTitle("42");
    EXPECT_TRUE(test::eventually(std::chrono::seconds(2), [&] { return x.title(*id) == "42"; }));
    window().setTitle("kelo tests");
}

TEST_F(WindowTest, ResizeKeepsTheViewport) {
    window().resize(200, 120);
    EXPECT_TRUE(test::eventually(std::chrono::seconds(2), [] {
        window().pollEvents();
        return window().width() == 200 && window().height() == 120;
    }));
    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 360, 360}));

    window().resize(360, 360);
    EXPECT_TRUE(test::eventually(std::chrono::seconds(2), [] {
        window().pollEvents();
        return window().width() == 360;
    }));
}

TEST_F(WindowTest, CloseEndsIsOpenAtOnce) {
    window().close();
    EXPECT_FALSE(window().isOpen());
    // The rest of this binary draws in the same window: lower the flag again.
    glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_FALSE);
    EXPECT_TRUE(window().isOpen());
}

TEST_F(WindowTest, TimeGrowsMonotonically) {
    const double first = Window::Time();
    double previous = first;
    for (int i = 0; i < 1000; ++i) {
        const double now = Window::Time();
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GT(first, 0.0);
}

} // namespace
} // namespace kelo

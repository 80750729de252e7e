/*
 * Tests the window from both sides: what kelo::Window reports, and what the X server or OpenGL
 * sees of it. Most tests use one window that the whole binary shares, so a test that resizes,
 * renames or closes it has to put it back before it ends. Input tests send keys, buttons and
 * requests through an X client and poll the window until the matching event arrives; they are
 * skipped when the shared window is headless. Headless windows are tested by drawing into them and
 * reading the picture back. The last group makes OpenGL objects without a current context and
 * expects an exception.
 */
#include <kelo/platform/Window.hpp>

#include <kelo/buffer/ElementBuffer.hpp>
#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/buffer/VertexArray.hpp>
#include <kelo/buffer/VerticeBuffer.hpp>
#include <kelo/engine/FrameBufferGroup.hpp>
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/shader/Program.hpp>
#include <kelo/shader/Source.hpp>
#include <kelo/texture/Texture.hpp>
#include <kelo/texture/screenshot.hpp>

#include "support/CaseName.hpp"
#include "support/Child.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/XClient.hpp"

#include <EGL/egl.h>
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace kelo {
namespace {

using test::window;

class WindowTest : public test::GlTest {};

// Calls on a window that was not opened have no effect and raise no error, and its size reads 0.
// The second look at width() shows that resize() was not stored for later either.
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
    EXPECT_NE(Window::CurrentContext(), nullptr);
}

TEST_F(WindowTest, SecondOpenChangesNothing) {
    if (window().headless()) {
        GTEST_SKIP() << test::NeedsXServer;
    }
    test::XClient x;
    const auto id = x.findWindow(getpid());
    ASSERT_TRUE(id);
    const std::string title = x.title(*id);
    // A second window would bring a context of its own, so an unchanged context pointer shows that
    // open() made none. The title and size are compared because open() could also have altered the
    // existing window.
    GLFWwindow* const context = glfwGetCurrentContext();

    window().open("Another", 100, 50);

    EXPECT_EQ(glfwGetCurrentContext(), context);
    EXPECT_EQ(x.title(*id), title);
    EXPECT_EQ(window().width(), 360);
    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 360, 360}));
}

TEST_F(WindowTest, SetTitleRenamesTheWindow) {
    if (window().headless()) {
        GTEST_SKIP() << test::NeedsXServer;
    }
    test::XClient x;
    const auto id = x.findWindow(getpid());
    ASSERT_TRUE(id);
    window().setTitle("42");
    // The X server takes up the new title in its own time, so the test asks repeatedly for up to
    // two seconds instead of once.
    EXPECT_TRUE(test::eventually(std::chrono::seconds(2), [&] { return x.title(*id) == "42"; }));
    // Puts back the title by which WindowInputTest::SetUp finds this window; under another name,
    // its tests would fail there.
    window().setTitle("kelo tests");
}

TEST_F(WindowTest, ResizeKeepsTheViewport) {
    window().resize(200, 120);
    EXPECT_TRUE(test::eventually(std::chrono::seconds(2), [] {
        window().pollEvents();
        return window().width() == 200 && window().height() == 120;
    }));
    // The viewport belongs to the program: a resize leaves it at the old 360 by 360, and whoever
    // draws has to set it.
    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 360, 360}));

    // Later tests expect the shared window at 360 by 360. The wait includes the framebuffer, whose
    // size is reported separately from the window's.
    window().resize(360, 360);
    EXPECT_TRUE(test::eventually(std::chrono::seconds(2), [] {
        window().pollEvents();
        return window().width() == 360 && window().framebufferSize() == glm::ivec2(360, 360);
    }));
}

TEST_F(WindowTest, CloseEndsIsOpenAtOnce) {
    window().close();
    EXPECT_FALSE(window().isOpen());
    // The rest of this binary draws in the same window: lower the flag again.
    window().cancelClose();
    EXPECT_TRUE(window().isOpen());
}

TEST_F(WindowTest, TimeGrowsMonotonically) {
    const double first = Window::Time();
    double previous = first;
    for (int i = 0; i < 1000; ++i) {
        const double now = Window::Time();
        // Equal times are allowed, since two calls may fall within one tick of the clock.
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GT(first, 0.0);
}

/// The test window as X sees it, with the keyboard focus, driven through XTest.
class WindowInputTest : public test::GlTest {
protected:
    // A skip or a failed assertion in SetUp also keeps the test body from running, so the bodies
    // can rely on m_id and on the focus requested here.
    void SetUp() override {
        if (window().headless()) {
            GTEST_SKIP() << test::NeedsXServer;
        }
        // The title is needed besides the process id, because some tests open further windows in
        // the same process.
        const auto found = m_x.findWindow(getpid(), "kelo tests");
        ASSERT_TRUE(found);
        m_id = *found;
        // Away from the corner where the other test programs open their windows, since the
        // pointer's events go to the window on top.
        m_x.moveWindow(m_id, 400, 300);
        m_x.focus(m_id);
        // The condition is never met, so this polls for the full 100 ms. That drains the events
        // caused by the move and the focus change, which a test might otherwise take for its own.
        pollUntil(
            window(), [](const Event&) { return false; }, std::chrono::milliseconds(100));
    }

    /// Polls `target` until one poll reports an event that satisfies `wanted`, or `limit` passes.
    static bool pollUntil(Window& target, const std::function<bool(const Event&)>& wanted,
                          std::chrono::milliseconds limit = std::chrono::seconds(2)) {
        // Stops at the poll that brought the event. As a poll replaces the events of the one
        // before, the caller can still look at events(), wasPressed() or scroll() for that same
        // poll once this returns true.
        return test::eventually(limit, [&] {
            target.pollEvents();
            return std::ranges::any_of(target.events(), wanted);
        });
    }

    // The type is captured by value, so the returned condition may outlive the call.
    static std::function<bool(const Event&)> is(Event::Type type) {
        return [type](const Event& event) { return event.type == type; };
    }

    test::XClient m_x;
    unsigned long m_id = 0;
};

// Pairs a key symbol of X with the Key the window should report for it.
struct KeyCase {
    unsigned long keysym;
    Key key;
    const char* name;
};

class WindowKeyTest : public WindowInputTest, public testing::WithParamInterface<KeyCase> {};

// Follows one key through three polls: the one that brings the press, an empty-handed one while
// the key is held, and the one that brings the release. isDown() is a state that lasts between
// polls, while wasPressed() and wasReleased() hold for a single poll.
TEST_P(WindowKeyTest, ReportsAKeyDownWhileHeldAndPressedAndReleasedInTheirPollOnly) {
    const KeyCase row = GetParam();
    m_x.key(row.keysym, true);
    ASSERT_TRUE(pollUntil(window(), [&](const Event& event) {
        return event.type == Event::Type::KeyPressed && event.key == row.key;
    }));
    EXPECT_TRUE(window().isDown(row.key));
    EXPECT_TRUE(window().wasPressed(row.key));
    EXPECT_FALSE(window().wasReleased(row.key));

    // Nothing is sent before this poll, so only the held state may remain.
    window().pollEvents();
    EXPECT_TRUE(window().isDown(row.key));
    EXPECT_FALSE(window().wasPressed(row.key));

    // The release also matters for later tests, since the X server keeps a key down until it is
    // told otherwise.
    m_x.key(row.keysym, false);
    ASSERT_TRUE(pollUntil(window(), [&](const Event& event) {
        return event.type == Event::Type::KeyReleased && event.key == row.key;
    }));
    EXPECT_FALSE(window().isDown(row.key));
    EXPECT_TRUE(window().wasReleased(row.key));
    EXPECT_FALSE(window().wasPressed(row.key));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeyTest,
    testing::Values(KeyCase{XK_a, Key::A, "A"}, KeyCase{XK_z, Key::Z, "Z"},
                    KeyCase{XK_0, Key::Num0, "Num0"}, KeyCase{XK_space, Key::Space, "Space"},
                    KeyCase{XK_Escape, Key::Escape, "Escape"},
                    KeyCase{XK_Return, Key::Enter, "Enter"}, KeyCase{XK_Left, Key::Left, "Left"},
                    KeyCase{XK_Up, Key::Up, "Up"}, KeyCase{XK_F12, Key::F12, "F12"},
                    KeyCase{XK_KP_Add, Key::KeypadAdd, "KeypadAdd"},
                    KeyCase{XK_Shift_L, Key::LeftShift, "LeftShift"}),
    test::caseName<KeyCase>);

// Shift is held around the second key only, so the text has to come out as "aB1". This checks that
// Text events carry the character after modifiers, not the key, and that Shift itself produces
// none.
TEST_F(WindowInputTest, TypedKeysArriveAsCodePointsInOrder) {
    m_x.tap(XK_a);
    m_x.key(XK_Shift_L, true);
    m_x.tap(XK_b);
    m_x.key(XK_Shift_L, false);
    m_x.tap(XK_1);
    std::u32string typed;
    // Gathers over several polls, because the three characters need not arrive together and each
    // poll drops the previous events. The result of the wait is not checked here: after a timeout,
    // the comparison below fails and prints what did arrive.
    test::eventually(std::chrono::seconds(2), [&] {
        window().pollEvents();
        for (const Event& event : window().events()) {
            if (event.type == Event::Type::Text) {
                typed += event.character;
            }
        }
        return typed.size() >= 3;
    });
    EXPECT_EQ(typed, U"aB1");
}

// Pairs a button number of X with the MouseButton expected for it.
struct ButtonCase {
    unsigned int xButton;
    MouseButton button;
    const char* name;
};

class WindowButtonTest : public WindowInputTest, public testing::WithParamInterface<ButtonCase> {};

TEST_P(WindowButtonTest, ReportsTheButtonWithTheCursorWhereItHappened) {
    const ButtonCase row = GetParam();
    // X reports no motion for a pointer that is already in place, and the previous row leaves it
    // at (40, 70). Going to (10, 10) first makes the second move a real one.
    m_x.movePointer(m_id, 10, 10);
    m_x.movePointer(m_id, 40, 70);
    ASSERT_TRUE(pollUntil(window(), [](const Event& event) {
        return event.type == Event::Type::CursorMoved && event.position == glm::dvec2(40.0, 70.0);
    }));
    EXPECT_EQ(window().cursor(), glm::dvec2(40.0, 70.0));

    m_x.button(row.xButton, true);
    ASSERT_TRUE(pollUntil(window(), is(Event::Type::ButtonPressed)));
    // The wait above ended on a poll with such an event, so the search finds one and the iterator
    // can be dereferenced.
    const auto pressed =
        std::ranges::find(window().events(), Event::Type::ButtonPressed, &Event::type);
    EXPECT_EQ(pressed->button, row.button);
    // The event carries the cursor position itself, so a program need not ask for cursor(), which
    // may have moved on by the end of the poll.
    EXPECT_EQ(pressed->position, glm::dvec2(40.0, 70.0));
    EXPECT_TRUE(window().isDown(row.button));
    EXPECT_TRUE(window().wasPressed(row.button));

    m_x.button(row.xButton, false);
    ASSERT_TRUE(pollUntil(window(), is(Event::Type::ButtonReleased)));
    EXPECT_FALSE(window().isDown(row.button));
    EXPECT_TRUE(window().wasReleased(row.button));
    EXPECT_FALSE(window().wasPressed(row.button));
}

// X counts the middle button as 2 and the right one as 3.
INSTANTIATE_TEST_SUITE_P(Buttons, WindowButtonTest,
                         testing::Values(ButtonCase{1, MouseButton::Left, "Left"},
                                         ButtonCase{2, MouseButton::Middle, "Middle"},
                                         ButtonCase{3, MouseButton::Right, "Right"}),
                         test::caseName<ButtonCase>);

// X has no wheel events in its core protocol: a notch is a press and release of button 4 for up or
// 5 for down. One notch up has to give (0, 1) and one down (0, -1).
TEST_F(WindowInputTest, TheWheelScrollsAwayFromTheUserAndBack) {
    m_x.movePointer(m_id, 100, 100);
    m_x.button(4, true);
    m_x.button(4, false);
    ASSERT_TRUE(pollUntil(window(), is(Event::Type::Scrolled)));
    EXPECT_EQ(window().scroll(), glm::dvec2(0.0, 1.0));

    m_x.button(5, true);
    m_x.button(5, false);
    ASSERT_TRUE(pollUntil(window(), is(Event::Type::Scrolled)));
    EXPECT_EQ(window().scroll(), glm::dvec2(0.0, -1.0));
    // The scroll is the amount of one poll, not a running total, so a poll without wheel input
    // brings it back to zero.
    window().pollEvents();
    EXPECT_EQ(window().scroll(), glm::dvec2(0.0));
}

TEST_F(WindowInputTest, AResizeThroughXReportsBothSizesAndTheFramebufferFollows) {
    m_x.resizeWindow(m_id, 200, 120);
    // The two size events may come in different polls, so the events are copied here before the
    // next poll replaces them. The loop ends once the framebuffer has the new size, and the
    // searches below then run over the whole collection.
    std::vector<Event> seen;
    test::eventually(std::chrono::seconds(2), [&] {
        window().pollEvents();
        seen.insert(seen.end(), window().events().begin(), window().events().end());
        return window().framebufferSize() == glm::ivec2(200, 120);
    });
    EXPECT_EQ(window().framebufferSize(), glm::ivec2(200, 120));
    const auto resized = std::ranges::find(seen, Event::Type::Resized, &Event::type);
    ASSERT_NE(resized, seen.end());
    EXPECT_EQ(resized->size, glm::ivec2(200, 120));
    const auto framebuffer = std::ranges::find(seen, Event::Type::FramebufferResized, &Event::type);
    ASSERT_NE(framebuffer, seen.end());
    EXPECT_EQ(framebuffer->size, glm::ivec2(200, 120));

    // Gives the shared window its size back, and waits until the framebuffer has followed.
    m_x.resizeWindow(m_id, 360, 360);
    EXPECT_TRUE(test::eventually(std::chrono::seconds(2), [] {
        window().pollEvents();
        return window().framebufferSize() == glm::ivec2(360, 360);
    }));
}

TEST_F(WindowInputTest, TheCloseRequestIsAnEventAndEndsIsOpen) {
    // Asks as a window manager does when the user clicks the close button, so the request reaches
    // the window as an event in a later poll.
    m_x.requestClose(m_id);
    EXPECT_TRUE(pollUntil(window(), is(Event::Type::Closed)));
    EXPECT_FALSE(window().isOpen());
    // Lowers the close flag again, because later tests use the same window.
    window().cancelClose();
}

// A "quit without saving?" prompt: the program answers the request by keeping the window, which
// stays open through later polls and still closes at the next request.
TEST_F(WindowInputTest, ACloseRequestCanBeCancelledAndTheNextOneStillCloses) {
    m_x.requestClose(m_id);
    ASSERT_TRUE(pollUntil(window(), is(Event::Type::Closed)));
    window().cancelClose();
    EXPECT_TRUE(window().isOpen());
    // Polls for 200 ms to see that the cancelled request is not reported a second time.
    EXPECT_FALSE(pollUntil(window(), is(Event::Type::Closed), std::chrono::milliseconds(200)));
    EXPECT_TRUE(window().isOpen());

    m_x.requestClose(m_id);
    EXPECT_TRUE(pollUntil(window(), is(Event::Type::Closed)));
    EXPECT_FALSE(window().isOpen());
    window().cancelClose();
}

// One way to close a window, and whether it should be visible afterwards. The window comes in an
// optional so that a row can also destroy it.
struct CloseCase {
    const char* name;
    /// Closes, or closes and cancels, `closing`, whose X window is `id`.
    std::function<void(std::optional<Window>& closing, const test::XClient& x, unsigned long id)>
        close;
    bool shown; // on screen afterwards
};

void PrintTo(const CloseCase& row, std::ostream* out) {
    *out << row.name;
}

class WindowCloseTest : public WindowInputTest, public testing::WithParamInterface<CloseCase> {};

// A close that still stands at the next poll takes the window off the screen; a program may
// still cancel it before, or after.
TEST_P(WindowCloseTest, AClosedWindowLeavesTheScreenAndACancelledOneStays) {
    // The row's name makes the title unique, so findWindow() cannot pick the shared window or one
    // from another row.
    const std::string title = std::string("closing window ") + GetParam().name;
    std::optional<Window> closing(std::in_place);
    closing->open(title, 200, 100);
    // Makes the shared window's context current before the other window is closed or destroyed, so
    // the test does not end with a current context that went with that window.
    window().makeCurrent();
    const auto id = m_x.findWindow(getpid(), title);
    ASSERT_TRUE(id);
    // Waits until the window is really on screen. Otherwise the rows that expect it hidden could
    // pass before it had been shown at all.
    ASSERT_TRUE(test::eventually(std::chrono::seconds(5), [&] { return m_x.viewable(*id); }));

    GetParam().close(closing, m_x, *id);

    // Each poll of a while: a window that comes back or goes late is caught too.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    bool settled = false;
    while (std::chrono::steady_clock::now() < end) {
        // Polls through the shared window, since the other may have been destroyed by now. One
        // window's poll handles the others too, so a pending close still takes effect.
        window().pollEvents();
        // For a row with shown false, this waits until the window is off the screen, and for the
        // others until it is on. Later rounds return at once if the state holds; one that changes
        // for good runs into the two seconds and ends the loop with settled false.
        settled = test::eventually(std::chrono::seconds(2),
                                   [&] { return m_x.viewable(*id) == GetParam().shown; });
        if (!settled) {
            break;
        }
    }
    EXPECT_TRUE(settled) << (GetParam().shown ? "hidden" : "still on screen");
}

INSTANTIATE_TEST_SUITE_P(
    Closes, WindowCloseTest,
    testing::Values(
        CloseCase{"ByTheProgram",
                  [](std::optional<Window>& closing, const test::XClient&, unsigned long) {
                      closing->close();
                  },
                  false},
        CloseCase{"ByTheUser",
                  [](std::optional<Window>& closing, const test::XClient& x, unsigned long id) {
                      x.requestClose(id);
                      // A fatal assertion leaves only this lambda, not the test, so the check of
                      // the screen still runs after a failure here.
                      ASSERT_TRUE(test::eventually(std::chrono::seconds(2), [&] {
                          closing->pollEvents();
                          return !closing->isOpen();
                      }));
                  },
                  false},
        CloseCase{"CancelledBeforeThePoll",
                  [](std::optional<Window>& closing, const test::XClient&, unsigned long) {
                      // No poll lies between the two calls, so the window should not leave the
                      // screen at all.
                      closing->close();
                      closing->cancelClose();
                  },
                  true},
        CloseCase{"CancelledOnceGone",
                  [](std::optional<Window>& closing, const test::XClient& x, unsigned long id) {
                      closing->close();
                      // Here the close has already taken effect: the polls go on until X no longer
                      // shows the window, and the cancel that follows has to bring it back.
                      ASSERT_TRUE(test::eventually(std::chrono::seconds(2), [&] {
                          closing->pollEvents();
                          return !x.viewable(id);
                      }));
                      closing->cancelClose();
                  },
                  true},
        CloseCase{"Destroyed",
                  [](std::optional<Window>& closing, const test::XClient&, unsigned long) {
                      // Destroys the window without close() or a poll in between; its X window has
                      // to go all the same.
                      closing.reset();
                  },
                  false}),
    test::caseName<CloseCase>);

TEST_F(WindowInputTest, EachOfTwoWindowsSeesOnlyItsOwnInput) {
    Window other;
    other.open("other window", 200, 100);
    window().makeCurrent();
    const auto otherId = m_x.findWindow(getpid(), "other window");
    ASSERT_TRUE(otherId);
    // The shared window starts at (400, 300), so one 100 pixels high at the top of the screen does
    // not overlap it, and pointer events reach the window they are meant for.
    m_x.moveWindow(*otherId, 700, 0);

    m_x.focus(*otherId);
    // Keys go to the window with the focus, so the key is sent only after the window has reported
    // gaining it.
    ASSERT_TRUE(pollUntil(other, is(Event::Type::FocusGained)));
    EXPECT_TRUE(other.focused());
    m_x.tap(XK_q);
    ASSERT_TRUE(pollUntil(other, is(Event::Type::KeyPressed)));
    EXPECT_TRUE(other.wasPressed(Key::Q));
    EXPECT_FALSE(window().wasPressed(Key::Q));
    m_x.movePointer(*otherId, 20, 30);
    ASSERT_TRUE(pollUntil(other, is(Event::Type::CursorMoved)));
    EXPECT_EQ(other.cursor(), glm::dvec2(20.0, 30.0));

    // Whichever window polls, each gets what happened to it.
    m_x.focus(m_id);
    bool otherLost = false;
    // Only the shared window polls here. The condition also looks at the other window's events,
    // because the same poll fills them and the next one would replace them.
    ASSERT_TRUE(pollUntil(window(), [&](const Event& event) {
        otherLost = otherLost || std::ranges::any_of(other.events(), is(Event::Type::FocusLost));
        return event.type == Event::Type::FocusGained;
    }));
    otherLost = otherLost || std::ranges::any_of(other.events(), is(Event::Type::FocusLost));
    EXPECT_TRUE(otherLost);
    EXPECT_TRUE(window().focused());
    EXPECT_FALSE(other.focused());
}

TEST_F(WindowInputTest, OptionsFixTheSizeAndCapTheFrameRate) {
    Window capped;
    WindowOptions options;
    options.frameRateCap = 50.0;
    options.resizable = false;
    capped.open("capped window", 100, 100, options);
    const auto cappedId = m_x.findWindow(getpid(), "capped window");
    ASSERT_TRUE(cappedId);
    // Places the window to the right of the shared one, which ends at x 760.
    m_x.moveWindow(*cappedId, 1000, 200);
    EXPECT_TRUE(m_x.fixedSize(*cappedId));
    // The shared window serves as the counterexample: it shows that fixedSize() tells the two
    // kinds apart.
    EXPECT_FALSE(m_x.fixedSize(m_id));

    // Six swaps at most 50 a second span five periods of 20 ms at least.
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 6; ++frame) {
        capped.swapBuffers();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    window().makeCurrent();
}

/// A headless window of the run's kind of context, current while the test runs; in a run with a
/// display, its context and the test window's are of two kinds (EGL and GLX).
class HeadlessWindowTest : public test::GlTest {
protected:
    // The run's usual context options are kept, with Always making the window headless even where
    // a display exists. OpenGL keeps its error state and debug callback per context, so the error
    // watch has to be set up again once this window is open.
    HeadlessWindowTest() {
        WindowOptions options = test::testContext(test::onCoreContext());
        options.headless = WindowOptions::Headless::Always;
        m_headless.open("kelo tests, headless", 64, 48, options);
        test::watchGlErrors();
    }

    // The base class finishes while the headless context is still current. The shared one takes
    // over before m_headless is destroyed with the fixture, so the next test starts on the context
    // it expects.
    void TearDown() override {
        test::GlTest::TearDown();
        window().makeCurrent();
    }

    /// Clears the rows [`bottom`, `top`) of the current draw framebuffer by value.
    static void clearRows(GLint bottom, GLint top, const std::array<GLfloat, 4>& colour) {
        glEnable(GL_SCISSOR_TEST);
        // Clearing a buffer obeys the scissor box, which limits it to a band of rows. OpenGL
        // counts rows from the bottom, so (0, 24) is the lower half of a window 48 high. On a
        // narrower window, the part of the box past its edge has no effect.
        glScissor(0, bottom, 64, top - bottom);
        glClearBufferfv(GL_COLOR, 0, colour.data());
        glDisable(GL_SCISSOR_TEST);
    }

    /// The pixel (x, y) of a picture, y down, as integers.
    static std::vector<int> at(const TextureBuffer& picture, unsigned int x, unsigned int y) {
        // The picture holds three bytes a pixel, row after row without padding. Pixel (31, 15) of
        // a picture 32 wide starts at byte (15 * 32 + 31) * 3 = 1533.
        const unsigned char* const pixel = picture.data_ptr() + (y * picture.width() + x) * 3;
        // Integers, so that a failed comparison prints numbers and not characters.
        return {pixel[0], pixel[1], pixel[2]};
    }

    Window m_headless;
};

// Goes through the interface once to show that a headless window behaves like an open one with
// nobody at the keyboard: size, viewport and context are there, while events, focus and cursor
// stay empty.
TEST_F(HeadlessWindowTest, IsOpenWithAFramebufferOfItsSizeUntilClosedAndTakesNoInput) {
    EXPECT_TRUE(m_headless.headless());
    EXPECT_TRUE(m_headless.isOpen());
    EXPECT_EQ(m_headless.width(), 64);
    EXPECT_EQ(m_headless.height(), 48);
    EXPECT_EQ(m_headless.framebufferSize(), glm::ivec2(64, 48));
    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 64, 48}));
    EXPECT_NE(Window::CurrentContext(), nullptr);
    // Framebuffer 0 has to be usable here as in a visible window, because drawing code binds 0 to
    // reach the screen.
    EXPECT_EQ(test::binding(GL_FRAMEBUFFER_BINDING), 0u);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    m_headless.setTitle("ignored");
    m_headless.swapBuffers();
    m_headless.pollEvents();
    EXPECT_TRUE(m_headless.events().empty());
    EXPECT_FALSE(m_headless.focused());
    EXPECT_EQ(m_headless.cursor(), glm::dvec2(0.0));
    EXPECT_TRUE(m_headless.isOpen());

    m_headless.close();
    EXPECT_FALSE(m_headless.isOpen());
}

// Cleared by value (which Mesa's single-buffered framebuffer once ignored), blitted to from a
// framebuffer object as a layer's picture is, and read back through its own context from
// another one.
TEST_F(HeadlessWindowTest, DrawsAndReadsBackExactly) {
    // Paints the lower half blue and the upper half red, in OpenGL's rows counted from the bottom.
    clearRows(0, 24, {0.0f, 0.0f, 1.0f, 1.0f});
    clearRows(24, 48, {1.0f, 0.0f, 0.0f, 1.0f});
    const FrameBuffer layer(8, 8);
    layer.bind();
    constexpr std::array<GLfloat, 4> green{0.0f, 1.0f, 0.0f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, green.data());
    // Only the draw target returns to the window. The layer stays the read target, so the blit
    // copies its 8 by 8 green pixels into the window's bottom left corner.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    FrameBuffer::BindDefaultFrameBuffer();
    m_headless.swapBuffers();

    // The screenshot makes the window's context current, of another kind than the test
    // window's in a run with a display.
    window().makeCurrent();
    const TextureBuffer picture = screenshot(m_headless);
    EXPECT_NE(Window::CurrentContext(), nullptr);

    ASSERT_EQ(picture.width(), 64u);
    ASSERT_EQ(picture.height(), 48u);
    for (unsigned int y = 0; y < 48; ++y) {
        for (unsigned int x = 0; x < 64; ++x) {
            // The picture counts y downwards, so the colours appear the other way up: OpenGL's
            // rows 0 to 7 are the picture's rows 40 to 47. Pixel (3, 45) is green, (3, 39) is blue
            // as the square ends below it, and (3, 0) is red.
            const std::vector<int> expected = x < 8 && y >= 40 ? std::vector<int>{0, 255, 0}
                                              : y < 24         ? std::vector<int>{255, 0, 0}
                                                               : std::vector<int>{0, 0, 255};
            ASSERT_EQ(at(picture, x, y), expected) << "(" << x << ", " << y << ")";
        }
    }
}

class HeadlessWindowResize : public HeadlessWindowTest, public testing::WithParamInterface<bool> {};

// Whichever context is current, the resized window's own is given its new framebuffer and the
// current one stays.
TEST_P(HeadlessWindowResize, TakesANewFramebufferAtOnceThatTheNextPollReports) {
    // True leaves the resized window's context current; false makes the shared window's current,
    // so that resize() has to reach a context that is not.
    const bool ownCurrent = GetParam();
    if (!ownCurrent) {
        window().makeCurrent();
    }
    const void* const current = Window::CurrentContext();
    // The new size holds as soon as the call returns, without a poll, unlike for a window whose
    // size X has to confirm.
    m_headless.resize(32, 16);
    EXPECT_EQ(Window::CurrentContext(), current);
    EXPECT_EQ(m_headless.framebufferSize(), glm::ivec2(32, 16));
    EXPECT_EQ(m_headless.width(), 32);
    EXPECT_EQ(m_headless.height(), 16);

    // The events wait for the next poll even though the size has already changed, with the
    // window's event before the framebuffer's. One more poll clears them, so a resize is reported
    // once.
    m_headless.pollEvents();
    ASSERT_EQ(m_headless.events().size(), 2u);
    EXPECT_EQ(m_headless.events()[0].type, Event::Type::Resized);
    EXPECT_EQ(m_headless.events()[0].size, glm::ivec2(32, 16));
    EXPECT_EQ(m_headless.events()[1].type, Event::Type::FramebufferResized);
    EXPECT_EQ(m_headless.events()[1].size, glm::ivec2(32, 16));
    m_headless.pollEvents();
    EXPECT_TRUE(m_headless.events().empty());

    m_headless.makeCurrent();
    // The viewport still has the first size, as after the resize of a visible window.
    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 64, 48}));
    // The band is as high as the new framebuffer, so it covers the whole of it. The two opposite
    // corners read below would show any part that had been missed.
    clearRows(0, 16, {1.0f, 1.0f, 0.0f, 1.0f});
    const TextureBuffer picture = screenshot(m_headless);
    ASSERT_EQ(picture.width(), 32u);
    ASSERT_EQ(picture.height(), 16u);
    EXPECT_EQ(at(picture, 0, 0), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(at(picture, 31, 15), (std::vector<int>{255, 255, 0}));
}

// The parameter is a plain bool without a name member, so the rows are named here rather than by
// caseName.
INSTANTIATE_TEST_SUITE_P(Current, HeadlessWindowResize, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& row) {
                             return row.param ? "ItsOwn" : "Another";
                         });

// Makes one kind of object. The vertex array comes from the test, because buffers need one and it
// could not be made without a context.
struct Maker {
    const char* name;
    std::function<void(const VertexArray&)> make;
};

class WindowContextTest : public test::GlTest, public testing::WithParamInterface<Maker> {};

// Each of these once crashed on a null OpenGL entry point when made before the window.
TEST_P(WindowContextTest, AnObjectThatCallsOpenGlNeedsACurrentContext) {
    // Made while a context is still current. It is destroyed at the end of the test, after the
    // shared window's context has been restored.
    const VertexArray vertexArray(false);
    // The context has to be released through the library that made it current: EGL for a headless
    // window, GLFW for a visible one.
    if (window().headless()) {
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    } else {
        glfwMakeContextCurrent(nullptr);
    }
    ASSERT_EQ(Window::CurrentContext(), nullptr);
    try {
        GetParam().make(vertexArray);
        // Does not leave the test, as FAIL() would, so the context is still restored at the end
        // and the following tests do not fail along with this one.
        ADD_FAILURE() << "made without a context";
    } catch (const std::logic_error& error) {
        // Looks for the sentence anywhere in the message, so the text around it may differ from
        // class to class.
        EXPECT_NE(std::string(error.what()).find("a kelo::Window must be open first"),
                  std::string::npos)
            << error.what();
    }
    window().makeCurrent();
}

// The rows run from single OpenGL objects up to whole groups and the engine. GraphicEngine needs
// its braces: with parentheses, the statement would declare a function called window and construct
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Objects, WindowContextTest,
    testing::Values(Maker{"Texture", [](const VertexArray&) { Texture(0, GL_TEXTURE_2D); }},
                    Maker{"TextureOfAFile",
                          [](const VertexArray&) { Texture("assets/textures/Cube_Red.png", 0); }},
                    Maker{"VertexArray", [](const VertexArray&) { VertexArray(false); }},
                    Maker{"VerticeBuffer",
                          [](const VertexArray& array) {
                              VerticeBuffer(array, {layout::Vec2}, 4, EditMode::Static);
                          }},
                    Maker{"ElementBuffer",
                          [](const VertexArray& array) {
                              ElementBuffer(array, 4, EditMode::Static);
                          }},
                    Maker{"FrameBuffer", [](const VertexArray&) { FrameBuffer(4, 4); }},
                    Maker{"Source",
                          [](const VertexArray&) {
                              Source("assets/shaders/Texture-Fat.frag", Source::Fragment);
                          }},
                    Maker{"Program", [](const VertexArray&) { Program(); }},
                    Maker{"SharedProgram",
                          [](const VertexArray&) {
                              Program::Shared("assets/shaders/Image-Instanced-Fat.vert",
                                              "assets/shaders/Texture-Fat.frag");
                          }},
                    Maker{"Renderer", [](const VertexArray&) { Renderer(10.0f, 10.0f); }},
                    Maker{"ImageGroup", [](const VertexArray&) { ImageGroup(); }},
                    Maker{"FrameBufferGroup", [](const VertexArray&) { FrameBufferGroup(); }},
                    Maker{"GraphicEngine", [](const VertexArray&) { GraphicEngine{window()}; }}),
    test::caseName<Maker>);

} // namespace
} // namespace kelo

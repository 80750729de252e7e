#include "frame/EngineSide.hpp"
#include "frame/ReferenceSide.hpp"
#include "frame/Scene.hpp"
#include "frame/SpriteSide.hpp"
#include "frame/Usage.hpp"
#include "support/median.hpp"
#include "support/memory.hpp"
#include <kelo/engine/LayerOptions.hpp>
#include <kelo/platform/Window.hpp>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kelo;
using namespace kelo::bench;

namespace {

/// One case of the table: a scene, drawn by the reference and, in alternating runs, by a
/// contender: the engine's images, its sprite batch, or the reference drawn another way.
struct Case {
    const char* name = "";
    std::size_t count = 0;
    unsigned short width = 360;
    unsigned short height = 360;
    Scene::Pictures pictures = Scene::Pictures::Interleaved;
    /// Empty: the contender is the engine. Otherwise the reference with these options.
    std::optional<ReferenceSide::Options> variant = {};
    /// Set: the contender is the engine in a window of its own made with these options, and the
    /// reference is the engine in the window made without hints.
    const WindowOptions* window = nullptr;
    /// The contender is the engine's sprite batch.
    bool sprites = false;
    Scene::Arrangement arrangement = Scene::Arrangement::Spread;
    /// Some images move every frame, on both sides.
    bool moving = false;
    /// Set: the reference is drawn with these options, the engine's design drawn raw, so that the
    /// ratio is what the engine adds to its design.
    std::optional<ReferenceSide::Options> against = {};
    /// Other than None: the contender is the sprite batch edited so every frame, and the
    /// reference the same batch left alone.
    SpriteSide::Churn churn = SpriteSide::Churn::None;
    /// The grid drawn this much smaller, about the window's centre.
    float scale = 1.0f;
    /// Set: the sprite batch's layer is made with these options.
    const LayerOptions* layer = nullptr;
    /// Both sides run the three passes of an effect over the layer.
    bool effect = false;
};

// The largest difference of a channel that still counts as the same picture: one step of
// rounding.
constexpr int Tolerance = 1;

constexpr ReferenceSide::Options noDepthStencil{.depthStencil = false};
constexpr ReferenceSide::Options strip{.primitive = GL_TRIANGLE_STRIP};
constexpr ReferenceSide::Options batched{.batched = true};
constexpr ReferenceSide::Options indexed{.batched = true, .indexedSamplers = true};
// Straight into the window, with no layer: instances of one quad, or quads placed once.
constexpr ReferenceSide::Options rawInstanced{.layer = false};
constexpr ReferenceSide::Options rawQuads{.layer = false, .vertexArray = true};

// The layer the engine's fast layers have: BGRA, no depth or stencil.
constexpr ReferenceSide::Options fastLayer{.depthStencil = false, .bgra = true};

constexpr LayerOptions straight{};
constexpr LayerOptions offScreen{.direct = false};

// What macOS makes, and what every peer asks for: the composite needs neither buffer.
constexpr WindowOptions core{.versionMajor = 4,
                             .versionMinor = 1,
                             .profile = WindowOptions::Profile::Core,
                             .forwardCompatible = true};
constexpr WindowOptions noWindowDepthStencil{.depthBits = 0, .stencilBits = 0};

const Case cases[] = {
    {.name = "demo map", .count = 99},
    {.name = "1,000", .count = 1'000},
    {.name = "10,000", .count = 10'000},
    {.name = "100,000", .count = 100'000},
    {.name = "10,000 at 1280x720", .count = 10'000, .width = 1280, .height = 720},
    {.name = "10,000 one picture", .count = 10'000, .pictures = Scene::Pictures::One},
    {.name = "1,000 no depth-stencil", .count = 1'000, .variant = noDepthStencil},
    {.name = "10,000 no depth-stencil", .count = 10'000, .variant = noDepthStencil},
    {.name = "100,000 no depth-stencil", .count = 100'000, .variant = noDepthStencil},
    {.name = "1,000 triangle strip", .count = 1'000, .variant = strip},
    {.name = "10,000 triangle strip", .count = 10'000, .variant = strip},
    {.name = "100,000 triangle strip", .count = 100'000, .variant = strip},
    {.name = "demo map against design", .count = 99, .against = batched},
    {.name = "10,000 against design", .count = 10'000, .against = batched},
    {.name = "100,000 against design", .count = 100'000, .against = batched},
    {.name = "demo map batched", .count = 99, .variant = batched},
    {.name = "10,000 batched", .count = 10'000, .variant = batched},
    {.name = "100,000 batched", .count = 100'000, .variant = batched},
    {.name = "demo map indexed", .count = 99, .variant = indexed},
    {.name = "10,000 indexed", .count = 10'000, .variant = indexed},
    {.name = "100,000 indexed", .count = 100'000, .variant = indexed},
    {.name = "demo map on core", .count = 99, .window = &core},
    {.name = "10,000 on core", .count = 10'000, .window = &core},
    {.name = "100,000 on core", .count = 100'000, .window = &core},
    {.name = "demo map no window d-s", .count = 99, .window = &noWindowDepthStencil},
    {.name = "10,000 no window d-s", .count = 10'000, .window = &noWindowDepthStencil},
    {.name = "10,000 at 1280x720 no window d-s",
     .count = 10'000,
     .width = 1280,
     .height = 720,
     .window = &noWindowDepthStencil},
    {.name = "sprite batch demo map", .count = 99, .sprites = true},
    {.name = "sprite batch 10,000", .count = 10'000, .sprites = true},
    {.name = "sprite batch 100,000", .count = 100'000, .sprites = true},
    {.name = "sprite batch 1,000,000", .count = 1'000'000, .sprites = true},
    {.name = "sprite batch 10,000 one picture",
     .count = 10'000,
     .pictures = Scene::Pictures::One,
     .sprites = true},
    {.name = "sprite batch 10,000 at 1280x720",
     .count = 10'000,
     .width = 1280,
     .height = 720,
     .sprites = true},
    {.name = "sprite batch fill-bound 10,000",
     .count = 10'000,
     .sprites = true,
     .arrangement = Scene::Arrangement::Stacked},
    {.name = "sprite batch 10,000, 1,000 moving", .count = 10'000, .sprites = true, .moving = true},
    {.name = "sprite batch 1,000,000 zoomed out",
     .count = 1'000'000,
     .width = 1280,
     .height = 720,
     .sprites = true,
     .scale = 0.04f},
    {.name = "sprite batch churn 100,000, spawn 100",
     .count = 100'000,
     .width = 1280,
     .height = 720,
     .churn = SpriteSide::Churn::Spawn},
    {.name = "sprite batch churn 100,000, move 10% a pixel",
     .count = 100'000,
     .width = 1280,
     .height = 720,
     .churn = SpriteSide::Churn::Pixel},
    {.name = "sprite batch churn 100,000, move 10% a row",
     .count = 100'000,
     .width = 1280,
     .height = 720,
     .churn = SpriteSide::Churn::Row},
    {.name = "sprite batch churn 100,000, move 1,000 anywhere",
     .count = 100'000,
     .width = 1280,
     .height = 720,
     .churn = SpriteSide::Churn::Anywhere},
    {.name = "sprite batch churn 1,000,000, spawn 100",
     .count = 1'000'000,
     .width = 1280,
     .height = 720,
     .churn = SpriteSide::Churn::Spawn},
    {.name = "sprite batch churn 1,000,000, move 10% a pixel",
     .count = 1'000'000,
     .width = 1280,
     .height = 720,
     .churn = SpriteSide::Churn::Pixel},
    {.name = "sprite batch churn 1,000,000, move 10% a row",
     .count = 1'000'000,
     .width = 1280,
     .height = 720,
     .churn = SpriteSide::Churn::Row},
    {.name = "sprite batch churn 1,000,000, move 1,000 anywhere",
     .count = 1'000'000,
     .width = 1280,
     .height = 720,
     .churn = SpriteSide::Churn::Anywhere},
    {.name = "raw quads demo map", .count = 99, .variant = rawQuads, .against = rawInstanced},
    {.name = "raw quads 1,000", .count = 1'000, .variant = rawQuads, .against = rawInstanced},
    {.name = "raw quads fill-bound 10,000 at 1280x720",
     .count = 10'000,
     .width = 1280,
     .height = 720,
     .variant = rawQuads,
     .arrangement = Scene::Arrangement::Stacked,
     .against = rawInstanced},
    {.name = "raw quads fill-bound 100,000 at 1280x720",
     .count = 100'000,
     .width = 1280,
     .height = 720,
     .variant = rawQuads,
     .arrangement = Scene::Arrangement::Stacked,
     .against = rawInstanced},
    {.name = "raw quads 100,000 small at 1280x720",
     .count = 100'000,
     .width = 1280,
     .height = 720,
     .variant = rawQuads,
     .arrangement = Scene::Arrangement::Small,
     .against = rawInstanced},
    {.name = "straight layer demo map",
     .count = 99,
     .sprites = true,
     .against = rawInstanced,
     .layer = &straight},
    {.name = "straight layer 1,000",
     .count = 1'000,
     .sprites = true,
     .against = rawInstanced,
     .layer = &straight},
    {.name = "straight layer fill-bound 10,000 at 1280x720",
     .count = 10'000,
     .width = 1280,
     .height = 720,
     .sprites = true,
     .arrangement = Scene::Arrangement::Stacked,
     .against = rawQuads,
     .layer = &straight},
    {.name = "straight layer fill-bound 100,000 at 1280x720",
     .count = 100'000,
     .width = 1280,
     .height = 720,
     .sprites = true,
     .arrangement = Scene::Arrangement::Stacked,
     .against = rawQuads,
     .layer = &straight},
    {.name = "straight layer 100,000 small at 1280x720",
     .count = 100'000,
     .width = 1280,
     .height = 720,
     .sprites = true,
     .arrangement = Scene::Arrangement::Small,
     .against = rawQuads,
     .layer = &straight},
    {.name = "straight layer 1,000 at 1280x720",
     .count = 1'000,
     .width = 1280,
     .height = 720,
     .sprites = true,
     .against = rawInstanced,
     .layer = &straight},
    {.name = "fast layer 1,000 at 1280x720",
     .count = 1'000,
     .width = 1280,
     .height = 720,
     .sprites = true,
     .against = fastLayer,
     .layer = &offScreen},
    {.name = "effect of 3 passes at 1280x720",
     .count = 99,
     .width = 1280,
     .height = 720,
     .sprites = true,
     .against = fastLayer,
     .layer = &offScreen,
     .effect = true},
    {.name = "fast layer fill-bound 10,000 at 1280x720",
     .count = 10'000,
     .width = 1280,
     .height = 720,
     .sprites = true,
     .arrangement = Scene::Arrangement::Stacked,
     .against = rawQuads,
     .layer = &offScreen},
    {.name = "fast layer 100,000 small at 1280x720",
     .count = 100'000,
     .width = 1280,
     .height = 720,
     .sprites = true,
     .arrangement = Scene::Arrangement::Small,
     .against = rawQuads,
     .layer = &offScreen},
};

/// How long each run lasts and how many runs of each side make a median.
struct Settings {
    double warmUp = 0.2;  ///< seconds of unmeasured frames at the start of each run
    double measure = 1.0; ///< seconds of measured frames
    int rounds = 5;       ///< runs of each side per case, alternating
    std::string only;     ///< when set, only the cases whose name contains it
    /// When set, only this side's runs ("reference" or "contender"), for a profiler to see it
    /// alone.
    std::string side;
};

/// What one run measured, per steady frame.
struct Result {
    double fps = 0.0;
    double processMs = 0.0;
    double mainMs = 0.0;
    double allocations = 0.0;
    double growthKiB = 0.0; ///< resident memory the side added, read with the side still alive
    double heapKiB = 0.0;   ///< heap in use the side added, read as the growth is
};

/// The windows the cases draw in: the one made without hints, and one for each set of options a
/// case asks for, opened when first needed and kept, as windows are never destroyed.
class Windows {
public:
    /// `main` is open and its context current.
    explicit Windows(Window& main) : m_main{&main, glfwGetCurrentContext()} {}

    /// Makes the context of the window made with `options` current (of the main window for
    /// none), opening the window first when it is new, and returns the window.
    Window& use(const WindowOptions* options) {
        auto found = m_others.find(options);
        if (options && found == m_others.end()) {
            Target target{new Window, nullptr};
            target.window->open("frame_bench", 360, 360, *options);
            target.context = glfwGetCurrentContext();
            std::printf("another window: OpenGL %s\n",
                        reinterpret_cast<const char*>(glGetString(GL_VERSION)));
            found = m_others.emplace(options, target).first;
        }
        const Target& target = options ? found->second : m_main;
        glfwMakeContextCurrent(target.context);
        return *target.window;
    }

private:
    struct Target {
        Window* window;
        GLFWwindow* context;
    };
    Target m_main;
    std::map<const WindowOptions*, Target> m_others;
};

/// Resizes the window and waits until it has the new size.
void resize(Window& window, unsigned short width, unsigned short height) {
    window.resize(width, height);
    for (int tries = 0; tries < 200 && (window.width() != width || window.height() != height);
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        window.pollEvents();
    }
    if (window.width() != width || window.height() != height) {
        throw std::runtime_error("the window did not take the size " + std::to_string(width) + "x" +
                                 std::to_string(height));
    }
}

/// Frames of `side` for at least `seconds`, ended by glFinish so the last frames' drawing counts.
int frames(Window& window, Side& side, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int count = 0;
    while (count < 3 || std::chrono::steady_clock::now() < end) {
        window.pollEvents();
        side.frame();
        ++count;
    }
    glFinish();
    return count;
}

/// The window's picture after one frame of `side`, bottom row first, four bytes a pixel, read
/// from the back buffer after the swap, where this driver leaves the frame.
std::vector<unsigned char> picture(Window& window, Side& side) {
    // Both buffers start magenta, which neither side draws: a driver that leaves anything else in
    // the back buffer fails the comparison rather than have an older frame compared.
    constexpr GLfloat magenta[] = {1.0f, 0.0f, 1.0f, 1.0f};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearBufferfv(GL_COLOR, 0, magenta);
    window.swapBuffers();
    glClearBufferfv(GL_COLOR, 0, magenta);
    window.pollEvents();
    side.frame();
    glFinish();
    std::vector<unsigned char> pixels(std::size_t{window.width()} * window.height() * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, window.width(), window.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

/// The largest difference of one channel between two pictures of the same size.
int difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

/// One run: builds the side (`make` returns it, unmeasured), warms it up, then measures it.
template <typename Make>
Result run(Window& window, const Settings& settings, Make make) {
    // Memory freed by the run before must not hide what this one takes.
    malloc_trim(0);
    const long resident = residentKiB();
    const long heap = heapInUseKiB();
    const std::unique_ptr<Side> side = make();
    frames(window, *side, settings.warmUp);

    const Usage start = Usage::Now();
    const int count = frames(window, *side, settings.measure);
    const Usage end = Usage::Now();
    return {count / (end.wall - start.wall),
            (end.process - start.process) * 1e3 / count,
            (end.mainThread - start.mainThread) * 1e3 / count,
            static_cast<double>(end.allocations - start.allocations) / count,
            static_cast<double>(residentKiB() - resident),
            static_cast<double>(heapInUseKiB() - heap)};
}

/// The median of each measure on its own.
Result median(const std::vector<Result>& results) {
    const auto of = [&](double Result::*field) {
        std::vector<double> values;
        for (const Result& result : results) {
            values.push_back(result.*field);
        }
        return bench::median(values);
    };
    return {of(&Result::fps),         of(&Result::processMs), of(&Result::mainMs),
            of(&Result::allocations), of(&Result::growthKiB), of(&Result::heapKiB)};
}

void printRow(const Case& line, const char* side, const Result& result, double ratio) {
    const double perImage = 1024.0 / static_cast<double>(line.count);
    std::printf("%-32s %-9s %8.1f %8.3f %8.3f %7.2f %9.0f %8.0f %8.0f %8.1f", line.name, side,
                result.fps, result.processMs, result.mainMs, result.allocations, result.growthKiB,
                result.growthKiB * perImage, result.heapKiB * perImage,
                static_cast<double>(peakResidentKiB()) / 1024.0);
    if (ratio > 0.0) {
        std::printf(" %7.2f", ratio);
    }
    std::printf("\n");
    std::fflush(stdout);
}

const char* contenderName(const Case& line) {
    if (line.churn != SpriteSide::Churn::None) {
        return "churn";
    }
    return line.variant ? "variant" : line.sprites ? "sprites" : line.window ? "options" : "engine";
}

/// Measures one case, the reference against its contender when there is one, and prints its rows.
void measure(Windows& windows, const Settings& settings, const Case& line) {
    Scene scene(line.count, line.width, line.height, line.pictures, line.arrangement, line.moving,
                line.scale);
    if (line.effect) {
        scene.effect = {"assets/effects/blur-across.frag", "assets/effects/blur-up.frag",
                        "assets/effects/vignette.frag"};
    }
    const bool churns = line.churn != SpriteSide::Churn::None;
    // Each side is made, drawn and destroyed with its own window's context current.
    const auto reference = [&]() -> std::unique_ptr<Side> {
        Window& window = windows.use(nullptr);
        if (line.window) {
            return std::make_unique<EngineSide>(window, scene);
        }
        if (churns) {
            return std::make_unique<SpriteSide>(window, scene);
        }
        return std::make_unique<ReferenceSide>(
            window, scene, line.against.value_or(ReferenceSide::Options{.moving = line.moving}));
    };
    const auto contender = [&]() -> std::unique_ptr<Side> {
        Window& window = windows.use(line.window);
        if (line.variant) {
            return std::make_unique<ReferenceSide>(window, scene, *line.variant);
        }
        if (line.sprites || churns) {
            return std::make_unique<SpriteSide>(window, scene, line.churn, line.layer);
        }
        return std::make_unique<EngineSide>(window, scene);
    };
    // The driver lets go of its buffers of the old size only after a few frames at the new one:
    // an unshown run keeps that out of the measured memory.
    if (Window& window = windows.use(nullptr);
        window.width() != line.width || window.height() != line.height) {
        resize(window, line.width, line.height);
        run(window, settings, reference);
    }
    if (Window& window = windows.use(line.window);
        window.width() != line.width || window.height() != line.height) {
        resize(window, line.width, line.height);
        run(window, settings, contender);
    }
    // A ratio means something only when both sides draw the same picture.
    const auto referencePicture = picture(windows.use(nullptr), *reference());
    const auto contenderPicture = picture(windows.use(line.window), *contender());
    const int differs = difference(referencePicture, contenderPicture);
    if (differs > Tolerance) {
        throw std::runtime_error(
            std::string(line.name) + ": the " + contenderName(line) +
            " draws another picture than the reference, a channel differs by " +
            std::to_string(differs));
    }

    // Alternating runs share the machine's noise fairly between the two sides, and who goes
    // first changes every round. The ratio is the median of the rounds' ratios.
    std::vector<Result> references;
    std::vector<Result> contenders;
    std::vector<double> ratios;
    const bool both = settings.side.empty();
    for (int round = 0; round < settings.rounds; ++round) {
        const bool contenderFirst = round % 2 == 1;
        if (contenderFirst && settings.side != "reference") {
            contenders.push_back(run(windows.use(line.window), settings, contender));
        }
        if (settings.side != "contender") {
            references.push_back(run(windows.use(nullptr), settings, reference));
        }
        if (!contenderFirst && settings.side != "reference") {
            contenders.push_back(run(windows.use(line.window), settings, contender));
        }
        if (both) {
            ratios.push_back(contenders.back().fps / references.back().fps);
        }
    }
    if (!references.empty()) {
        printRow(line,
                 line.window ? "default"
                 : churns    ? "steady"
                             : "reference",
                 median(references), 0.0);
    }
    if (!contenders.empty()) {
        printRow(line, contenderName(line), median(contenders), both ? bench::median(ratios) : 0.0);
    }
}

Settings parse(int argc, const char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--quick") {
            settings.warmUp = 0.05;
            settings.measure = 0.1;
            settings.rounds = 1;
        } else if (argument == "--rounds" && i + 1 < argc) {
            settings.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--only" && i + 1 < argc) {
            settings.only = argv[++i];
        } else if (argument == "--side" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "reference" ||
                    std::string(argv[i + 1]) == "contender")) {
            settings.side = argv[++i];
        } else {
            throw std::invalid_argument("unknown argument " + argument +
                                        "; usage: frame_bench [--quick] [--rounds N] [--only TEXT] "
                                        "[--side reference|contender]");
        }
    }
    return settings;
}

} // namespace

int main(int argc, const char** argv) {
    try {
        const Settings settings = parse(argc, argv);
        Window window;
        window.open("frame_bench", 360, 360);
        Windows windows(window);
        std::printf("%s | OpenGL %s | %ld processors online\n",
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                    reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                    sysconf(_SC_NPROCESSORS_ONLN));
        if (const char* threads = std::getenv("LP_NUM_THREADS")) {
            std::printf("LP_NUM_THREADS=%s\n", threads);
        }

        // The driver compiles its shader variants and fills its pools on first use; a first,
        // unshown run of each side keeps that out of the first case.
        const Scene first(cases[0].count, 360, 360, cases[0].pictures);
        run(window, settings, [&] {
            return std::make_unique<ReferenceSide>(window, first, ReferenceSide::Options{});
        });
        run(window, settings, [&] { return std::make_unique<EngineSide>(window, first); });

        std::printf(
            "medians of %d alternating run(s) of %.2f s per side and case\n"
            "fps: frames per second | cpu ms: CPU time per frame of the whole process, the "
            "driver's threads included | main ms: of the calling thread alone\n"
            "allocs: heap allocations per frame | rss KiB: resident memory the side added "
            "| B/image: the same per image | heap B/i: the heap in use it added per image, without "
            "what the allocator keeps after frees | peak MiB: the process's peak so far\n"
            "fps/ref: the contender's frame rate over the reference's, median of the "
            "rounds; each case first checks that both sides draw the same picture\n"
            "default / options: the engine in the window made without hints / in one made "
            "with the case's options\n\n",
            settings.rounds, settings.measure);
        std::printf("%-32s %-9s %8s %8s %8s %7s %9s %8s %8s %8s %7s\n", "case", "side", "fps",
                    "cpu ms", "main ms", "allocs", "rss KiB", "B/image", "heap B/i", "peak MiB",
                    "fps/ref");
        for (const Case& line : cases) {
            if (std::string(line.name).find(settings.only) != std::string::npos) {
                measure(windows, settings, line);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

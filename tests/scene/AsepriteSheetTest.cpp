/*
 * Checks that a sheet exported by Aseprite as JSON is read, packed into an atlas and played as
 * animations, and that broken sheets are refused with an exact message. JSON fragments are joined
 * into a hash sheet and an array sheet that describe the same frames, tags and slice. The tests
 * write such a sheet beside a generated picture in a temporary folder, read it and compare the
 * result with values worked out by hand. Tests that pack an atlas use a GL fixture; those that
 * only parse do without.
 */
#include <kelo/scene/AsepriteSheet.hpp>

#include <kelo/texture/TextureBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

constexpr unsigned int SheetWidth = 8;
constexpr unsigned int SheetHeight = 4;

/// The sheet's texel at (x, y) from the top left: every one differs.
std::array<unsigned char, 4> sheetTexel(unsigned int x, unsigned int y) {
    // The largest products are 7 * 30 = 210 and 3 * 60 = 180, so both fit a byte; past 255 the
    // cast would wrap and texels could repeat.
    return {static_cast<unsigned char>(x * 30), static_cast<unsigned char>(y * 60), 7, 255};
}

/// A folder holding an 8 × 4 sheet picture, and sheets written into it.
class SheetFolder {
public:
    SheetFolder() {
        std::filesystem::create_directories(m_folder);
        std::vector<unsigned char> bytes;
        for (unsigned int y = 0; y < SheetHeight; ++y) { // top row first, as the file holds it
            for (unsigned int x = 0; x < SheetWidth; ++x) {
                const auto texel = sheetTexel(x, y);
                bytes.insert(bytes.end(), texel.begin(), texel.end());
            }
        }
        TextureBuffer(SheetWidth, SheetHeight, bytes.data(), GL_RGBA).save(m_folder / "sheet.png");
    }
    ~SheetFolder() { std::filesystem::remove_all(m_folder); }
    // A copy would name the same directory, and the first of the two to be destroyed would delete
    // it under the other.
    SheetFolder(const SheetFolder&) = delete;
    SheetFolder& operator=(const SheetFolder&) = delete;

    std::filesystem::path write(const std::string& name, const std::string& json) const {
        std::filesystem::path file = m_folder / name;
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the path is handed back. Writing the same name again replaces the old content.
        std::ofstream(file) << json;
        return file;
    }

private:
    // The process id keeps test processes that run at once apart. Within one process every
    // SheetFolder means the same directory, so only one may be alive at a time.
    std::filesystem::path m_folder =
        std::filesystem::temp_directory_path() / ("kelo-aseprite-" + std::to_string(::getpid()));
};

// Frame 0 and 2 share a rectangle, as the exporter writes a repeated frame; frame 1 is trimmed:
// 4 × 4 of a 6 × 7 frame, 1 from its left and 2 from its top.
const std::string frame0 =
    R"("frame": {"x": 0, "y": 0, "w": 4, "h": 4}, "rotated": false, "trimmed": false,
       "spriteSourceSize": {"x": 0, "y": 0, "w": 4, "h": 4}, "sourceSize": {"w": 4, "h": 4},
       "duration": 100)";
const std::string frame1 =
    R"("frame": {"x": 4, "y": 0, "w": 4, "h": 4}, "rotated": false, "trimmed": true,
       "spriteSourceSize": {"x": 1, "y": 2, "w": 4, "h": 4}, "sourceSize": {"w": 6, "h": 7},
       "duration": 50)";
// With no spriteSourceSize or sourceSize given, the frame counts as untrimmed: its trimmed
// rectangle is expected to be 0, 0, 4, 4.
const std::string frame2 = R"("frame": {"x": 0, "y": 0, "w": 4, "h": 4}, "duration": 200)";
// A tag's repeat is a number inside a string; walk leaves it out and then has 0 plays. Of the
// slice's two keys only the second has the optional center and pivot.
const std::string meta = R"("meta": {"app": "x", "image": "sheet.png", "format": "RGBA8888",
    "size": {"w": 8, "h": 4}, "scale": "1",
    "frameTags": [
      {"name": "walk", "from": 0, "to": 2, "direction": "forward"},
      {"name": "back", "from": 0, "to": 2, "direction": "reverse", "repeat": "1"},
      {"name": "bounce", "from": 0, "to": 2, "direction": "pingpong", "repeat": "2"},
      {"name": "rebound", "from": 1, "to": 2, "direction": "pingpong_reverse"}],
    "slices": [{"name": "hit", "color": "#0000ffff", "keys": [
      {"frame": 0, "bounds": {"x": 1, "y": 1, "w": 2, "h": 3}},
      {"frame": 1, "bounds": {"x": 0, "y": 1, "w": 3, "h": 3},
       "center": {"x": 1, "y": 1, "w": 1, "h": 1}, "pivot": {"x": 2, "y": 3}}]}]})";

// The hash form names a frame by its key, the array form by a filename member. Strings at
// namespace scope are initialised in the order they are defined, so the fragments must stay above
// the sheets built from them.
const std::string hashSheet = "{\"frames\": {\"a 0.aseprite\": {" + frame0 +
                              "}, \"a 1.aseprite\": {" + frame1 + "}, \"a 2.aseprite\": {" +
                              frame2 + "}}, " + meta + "}";
// The bad cases are cut from this text and their expected lines and columns count through it, so
// moving a space or a line break in the fragments changes them.
const std::string arraySheet = "{\"frames\": [{\"filename\": \"a 0.aseprite\", " + frame0 +
                               "}, {\"filename\": \"a 1.aseprite\", " + frame1 +
                               "}, {\"filename\": \"a 2.aseprite\", " + frame2 + "}], " + meta +
                               "}";

TEST(AsepriteSheet, ReadsTheHashAndTheArrayFormAlike) {
    const SheetFolder folder;
    for (const std::string& json : {hashSheet, arraySheet}) {
        const AsepriteSheet sheet(folder.write("sheet.json", json));
        ASSERT_EQ(sheet.frames().size(), 3U);
        EXPECT_EQ(sheet.frames()[1].name, "a 1.aseprite");
        EXPECT_EQ(sheet.frames()[1].rect, (AsepriteSheet::Rectangle{4, 0, 4, 4}));
        EXPECT_EQ(sheet.frames()[1].trimmed, (AsepriteSheet::Rectangle{1, 2, 4, 4}));
        EXPECT_EQ(sheet.frames()[1].size, glm::ivec2(6, 7));
        EXPECT_EQ(sheet.frames()[2].duration, 200U);
        EXPECT_EQ(sheet.frames()[2].trimmed, (AsepriteSheet::Rectangle{0, 0, 4, 4}));
        EXPECT_EQ(sheet.pictureSize(), glm::ivec2(8, 4));
        ASSERT_EQ(sheet.tags().size(), 4U);
        EXPECT_EQ(sheet.tags()[2].plays, 2U);
        EXPECT_EQ(sheet.tags()[3].direction, Animation::Direction::PingPongReverse);
        ASSERT_EQ(sheet.slices().size(), 1U);
        ASSERT_EQ(sheet.slices()[0].keys.size(), 2U);
        EXPECT_FALSE(sheet.slices()[0].keys[0].center.has_value());
        EXPECT_EQ(sheet.slices()[0].keys[1].center, (AsepriteSheet::Rectangle{1, 1, 1, 1}));
        EXPECT_EQ(sheet.slices()[0].keys[1].pivot, glm::ivec2(2, 3));
    }
}

class AsepriteSheetAtlas : public test::GlTest {};

TEST_F(AsepriteSheetAtlas, PacksEachRectangleOnceWithTheSheetsTexels) {
    const SheetFolder folder;
    const AsepriteSheet sheet(folder.write("sheet.json", hashSheet));
    const Atlas atlas = sheet.atlas();
    EXPECT_EQ(atlas.count(), 2U); // frames 0 and 2 share one picture
    const std::size_t width = atlas.width();
    const std::vector<unsigned char> texels =
        test::level0(atlas.texture(), GL_RGBA, width * atlas.height() * 4);
    // Atlas rectangle and sheet frame share an index here only because the repeated rectangle
    // comes last; frame 2 adds none of its own.
    for (const std::size_t frame : {0U, 1U}) {
        const Atlas::Rect& rect = atlas.rect(frame);
        const AsepriteSheet::Rectangle& source = sheet.frames()[frame].rect;
        for (unsigned int j = 0; j < rect.height; ++j) { // from the bottom, as the atlas counts
            for (unsigned int i = 0; i < rect.width; ++i) {
                // The atlas counts rows upwards and the sheet downwards: for j = 0 in a rectangle
                // 4 high at y = 0, the sheet row is 0 + 4 - 1 - 0 = 3, the bottom one.
                const auto expected =
                    sheetTexel(static_cast<unsigned int>(source.x) + i,
                               static_cast<unsigned int>(source.y) + rect.height - 1 - j);
                const unsigned char* texel =
                    texels.data() + ((rect.y + j) * width + rect.x + i) * 4;
                EXPECT_EQ((std::array<unsigned char, 4>{texel[0], texel[1], texel[2], texel[3]}),
                          expected)
                    << "frame " << frame << " texel " << i << ", " << j;
            }
        }
    }
}

// The expected orders are positions within the animation's own frames, not frame numbers of the
// sheet. The two differ once a tag starts past frame 0, as rebound does.
TEST_F(AsepriteSheetAtlas, TagsPlayTheirFramesInTheirDirectionWithTrimmedOffsets) {
    const SheetFolder folder;
    const AsepriteSheet sheet(folder.write("sheet.json", arraySheet));
    const Atlas atlas = sheet.atlas();
    const Animation walk = sheet.animation("walk", atlas);
    ASSERT_EQ(walk.frames().size(), 3U);
    EXPECT_EQ(walk.frames()[0].rect, walk.frames()[2].rect);
    EXPECT_EQ(walk.frames()[1].rect, atlas.rect(1));
    // 1 from the left; from the bottom, 7 - 2 - 4.
    EXPECT_EQ(walk.frames()[1].offset, glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(walk.frames()[0].offset, glm::vec2(0.0f));
    EXPECT_EQ(walk.frames()[1].size, glm::vec2(6.0f, 7.0f)) << "the whole frame's";
    // Frame 0 covers the first 100 and frame 1 the next 50, so 120 falls in frame 1.
    EXPECT_EQ(walk.frameAt(120.0), 1U);
    EXPECT_EQ(walk.plays(), 0U);

    const Animation back = sheet.animation("back", atlas);
    EXPECT_EQ(back.order(), (std::vector<std::uint32_t>{2, 1, 0}));
    // One play takes 200 + 50 + 100 = 350, and a repeat of 1 allows no second.
    EXPECT_TRUE(back.finished(350.5));
    const Animation bounce = sheet.animation("bounce", atlas);
    // The way back leaves out both end frames, so neither shows twice in a row when the order
    // starts again.
    EXPECT_EQ(bounce.order(), (std::vector<std::uint32_t>{0, 1, 2, 1}));
    EXPECT_EQ(bounce.plays(), 2U);
    const Animation rebound = sheet.animation("rebound", atlas);
    // Sheet frames 1 and 2 are 0 and 1 here. Between two end frames there is no inner frame to
    // come back through, so the order is just 1, 0.
    EXPECT_EQ(rebound.order(), (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(rebound.frames()[1].duration, 200U);
    EXPECT_EQ(sheet.animation(atlas).order(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_THROW(sheet.animation("run", atlas), std::out_of_range);
}

struct BadSheetCase {
    std::string name;
    std::string from, to; // the replacement that breaks the array sheet
    std::string message;  // what the error says after the file's name
};

class AsepriteSheetBad : public testing::TestWithParam<BadSheetCase> {};

// The array sheet is read without error in the first test, so the one replacement is what causes
// the refusal. The message is compared whole, path included.
TEST_P(AsepriteSheetBad, IsRefusedNamingTheFileAndTheFault) {
    const BadSheetCase& c = GetParam();
    std::string json = arraySheet;
    // Only the first match is replaced, so the text must be long enough to pick out its place:
    // "rotated": false alone would hit frame 0 instead of frame 1.
    const std::size_t at = json.find(c.from);
    // Stops a case whose text is no longer in the sheet, before replace would throw on npos.
    ASSERT_NE(at, std::string::npos) << c.from;
    json.replace(at, c.from.size(), c.to);
    const SheetFolder folder;
    const std::filesystem::path file = folder.write("bad.json", json);
    try {
        const AsepriteSheet sheet(file);
        FAIL() << "the sheet was read";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), file.string() + ": " + c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AsepriteSheetBad,
    testing::Values(
        BadSheetCase{"BadJson", "\"frames\": [", "\"frames\": [}", "bad JSON at line 1, column 13"},
        BadSheetCase{"BadJsonOnALaterLine", "\"duration\": 50", "\"duration\": 5 0",
                     "bad JSON at line 5, column 22"},
        BadSheetCase{"NumberPastEveryType", "\"duration\": 200", "\"duration\": 2e999",
                     "bad JSON: number overflow parsing '2e999'"},
        BadSheetCase{"WrongType", "\"duration\": 200", "\"duration\": \"200\"",
                     "frames[2].duration is not a whole number"},
        BadSheetCase{"NoDuration", "\"duration\": 200", "\"duration\": 0",
                     "frames[2].duration is 0, outside 1 to 999999999"},
        BadSheetCase{"FrameOutsideThePicture", "\"x\": 4, \"y\": 0, \"w\": 4",
                     "\"x\": 5, \"y\": 0, \"w\": 4", "frames[1].frame leaves the picture of 8 x 4"},
        BadSheetCase{"RotatedFrame", "\"rotated\": false, \"trimmed\": true",
                     "\"rotated\": true, \"trimmed\": true",
                     "frames[1].rotated: rotated frames are not read"},
        BadSheetCase{"TrimmedPastItsFrame", "\"x\": 1, \"y\": 2", "\"x\": 3, \"y\": 2",
                     "frames[1].spriteSourceSize is not the frame's rectangle within its whole "
                     "size"},
        BadSheetCase{"TagPastTheLastFrame", "\"from\": 1, \"to\": 2", "\"from\": 1, \"to\": 3",
                     "the sheet.meta.frameTags[3].to is 3, outside 1 to 2"},
        BadSheetCase{"TagEndingBeforeItStarts", "\"from\": 1, \"to\": 2", "\"from\": 1, \"to\": 0",
                     "the sheet.meta.frameTags[3].to is 0, outside 1 to 2"},
        BadSheetCase{"UnknownDirection", "\"direction\": \"reverse\"",
                     "\"direction\": \"sideways\"",
                     "the sheet.meta.frameTags[1].direction is \"sideways\", no direction"},
        BadSheetCase{"BadRepeat", "\"repeat\": \"2\"", "\"repeat\": \"-2\"",
                     "the sheet.meta.frameTags[2].repeat is \"-2\", not a count"},
        BadSheetCase{"SliceKeyPastTheLastFrame", "{\"frame\": 1, \"bounds\"",
                     "{\"frame\": 9, \"bounds\"",
                     "the sheet.meta.slices[0].keys[1].frame is 9, outside 0 to 2"},
        BadSheetCase{"NoPicture", "\"image\": \"sheet.png\", ", "",
                     "the sheet.meta has no \"image\""},
        BadSheetCase{"NoFrames", "\"frames\": [", "\"frame\": [", "the sheet has no \"frames\""}),
    test::caseName<BadSheetCase>);

TEST(AsepriteSheet, RefusesAMissingFileAndAnEmptyFrameList) {
    const SheetFolder folder;
    const std::filesystem::path missing = folder.write("x.json", "") / ".." / "missing.json";
    EXPECT_THROW(AsepriteSheet{missing}, std::runtime_error);
    // This form takes the JSON text itself and a name for it, so no file is read. The text parses;
    // the empty list is what must be refused.
    EXPECT_THROW(AsepriteSheet("{\"frames\": [], " + meta + "}", "empty.json"), std::runtime_error);
}

// With a height of 5 every frame still lies inside the stated size, so the constructor has nothing
// to refuse. The mismatch shows only against the picture itself, and the error must come from
// atlas().
TEST_F(AsepriteSheetAtlas, RefusesAPictureOfAnotherSizeThanTheSheetSays) {
    const SheetFolder folder;
    std::string json = hashSheet;
    json.replace(json.find("\"size\": {\"w\": 8, \"h\": 4}"), 24, "\"size\": {\"w\": 8, \"h\": 5}");
    const std::filesystem::path file = folder.write("sheet.json", json);
    const AsepriteSheet sheet(file);
    try {
        static_cast<void>(sheet.atlas());
        FAIL() << "the atlas was packed";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), file.string() + ": " + sheet.picture().string() +
                                                 " is 8 x 4 pixels, the sheet says 8 x 5");
    }
}

} // namespace
} // namespace kelo

// The codec's own behaviour beyond the corpus: format choice by name, writers and their round
// trips, atomic saving, DDS detail codes, and small hand-made PCX and PSD files that show how
// damaged or unusual data is handled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "display/codecs/image_codec.h"
#include "display/codecs/mip_chain.h"

namespace display {
namespace {

namespace fs = std::filesystem;
using codecs::Bytes;
using codecs::DecodedImage;

// Each user gets a folder named from the run's random seed and the current test's name, so two
// tests never share one and it is removed again when the object goes.
class TempFolder {
  public:
    TempFolder() {
        path_ = fs::temp_directory_path() /
                ("zv-codec-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears whatever an earlier run with the same seed and test name left
        // behind, so checks such as the folder being empty start from nothing.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    // With an empty name the result is the folder itself, which the failed-write test uses to look
    // for anything left inside.
    std::string file(const std::string &name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes bytesOf(const std::vector<uint8_t> &v) {
    return Bytes(v.data(), v.size());
}

// A picture whose every pixel differs: red from x, green from y, blue from both.
DecodedImage gradient(int w, int h) {
    // For 13 wide, x = 6 gives red 6 * 255 / 12 = 127; the std::max(1, ...) keeps a one-pixel side
    // from dividing by zero.
    DecodedImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.at(x, y) =
                codecs::argb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x * 7 + y * 13) & 0xFF);
    return image;
}

// The cases show that only the ending counts, not a dot: "bmp" alone is a BMP, while "x" and the
// empty name match nothing; .rle and .dib are read as BMP too.
TEST(ImageFormat, FollowsTheLastLettersOfTheNameInAnyCase) {
    const std::pair<const char *, ImageFormat> cases[] = {
        {"PICTURE.BMP", ImageFormat::kBmp}, {"a.rle", ImageFormat::kBmp},       {"a.Dib", ImageFormat::kBmp},
        {"photo.JpG", ImageFormat::kJpeg},  {"photo.jpeg", ImageFormat::kJpeg}, {"x.png", ImageFormat::kPng},
        {"x.tga", ImageFormat::kTarga},     {"x.TIF", ImageFormat::kTiff},      {"x.tiff", ImageFormat::kTiff},
        {"x.pcx", ImageFormat::kPcx},       {"x.psd", ImageFormat::kPsd},       {"x.dds", ImageFormat::kDds},
        {"x.gif", ImageFormat::kNone},      {"bmp", ImageFormat::kBmp},         {"x", ImageFormat::kNone},
        {"", ImageFormat::kNone},
    };
    for (const auto &[name, format] : cases)
        EXPECT_EQ(imageFormatForName(name), format) << name;
}

TEST(ImageWriters, LosslessFormatsReadBackExactly) {
    TempFolder folder;
    ImageCodec codec;
    const DecodedImage picture = gradient(13, 7); // odd width: rows need padding in BMP
    // The upper-case TGA name checks that writing also picks the format without regard to case.
    for (const char *name : {"out.bmp", "OUT.TGA", "out.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(codec.writeImage(picture, folder.file(name))) << codec.lastError();
        const auto back = codec.decodeFile(folder.file(name));
        ASSERT_TRUE(back.ok()) << back.error;
        EXPECT_EQ(back.image.width, 13);
        EXPECT_EQ(back.image.height, 7);
        // The whole pixel vectors must match, so any change of channel order, row order or alpha
        // fails here.
        EXPECT_EQ(back.image.pixels, picture.pixels);
    }
}

TEST(ImageWriters, JpegIsCloseAtQualityOneHundred) {
    TempFolder folder;
    ImageCodec codec;
    // One flat colour avoids block edges, so after the lossy round trip each of red, green and
    // blue must stay within 2 of 0x30, 0x80 and 0xC0; alpha is not compared.
    DecodedImage flat(16, 16, 0xFF3080C0u);
    ASSERT_TRUE(codec.writeImage(flat, folder.file("flat.jpg")));
    const auto back = codec.decodeFile(folder.file("flat.jpg"));
    ASSERT_TRUE(back.ok()) << back.error;
    for (uint32_t p : back.image.pixels)
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((p >> shift) & 0xFF), int((0x3080C0u >> shift) & 0xFF), 2);
}

TEST(ImageWriters, TargaRowsArePackedBottomUpWithoutPadding) {
    TempFolder folder;
    ImageCodec codec;
    DecodedImage picture(3, 2);
    picture.at(0, 0) = 0xFF112233u; // top-left
    picture.at(2, 1) = 0xFFAABBCCu; // bottom-right
    ASSERT_TRUE(codec.writeImage(picture, folder.file("three.tga")));
    const std::string file = readAll(folder.file("three.tga"));
    // 24-bit pixels take 3 bytes, so a 3-pixel row is 9 bytes, and the file is the 18-byte header
    // plus two rows, 36 bytes.
    ASSERT_EQ(file.size(), 18u + 2 * 9); // rows of exactly 9 bytes
    // In the TGA header byte 2 is the image type (2, uncompressed true colour), byte 16 the bits
    // per pixel and byte 17 the descriptor, whose zero means no alpha bits and rows stored from
    // the bottom up.
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[16], 24);
    EXPECT_EQ(file[17], 0);
    // First stored row is the bottom one; its last pixel is blue, green, red.
    EXPECT_EQ(file.substr(18 + 6, 3), std::string("\xCC\xBB\xAA"));
    // Offset 27 starts the second stored row, the top one, whose first pixel is 0x112233 written
    // blue first.
    EXPECT_EQ(file.substr(18 + 9, 3), std::string("\x33\x22\x11"));
}

TEST(ImageWriters, AFailedWriteReportsFailureAndLeavesNoFile) {
    TempFolder folder;
    ImageCodec codec;
    const DecodedImage picture = gradient(4, 4);
    // None of these endings has a writer (.gif names no format at all), and each refusal must
    // leave an error text and no file.
    for (const char *name : {"shot.pcx", "shot.psd", "shot.tif", "shot.gif"}) {
        EXPECT_FALSE(codec.writeImage(picture, folder.file(name))) << name;
        EXPECT_FALSE(codec.lastError().empty());
        EXPECT_FALSE(fs::exists(folder.file(name))) << name;
    }
    // A missing folder and an empty picture both fail; for the empty picture the target must also
    // not exist afterwards.
    EXPECT_FALSE(codec.writeImage(picture, folder.file("missing/folder/shot.bmp")));
    EXPECT_FALSE(codec.writeImage(DecodedImage(), folder.file("empty.bmp")));
    EXPECT_FALSE(fs::exists(folder.file("empty.bmp")));
    // folder.file("") names the folder itself, so this catches any temporary file a failed write
    // left beside its target.
    EXPECT_TRUE(fs::is_empty(folder.file(""))); // no temporary files left behind
}

TEST(ImageWriters, OverwritingKeepsTheOldFileUntilTheNewOneIsComplete) {
    TempFolder folder;
    ImageCodec codec;
    const std::string path = folder.file("keep.png");
    ASSERT_TRUE(codec.writeImage(gradient(8, 8), path));
    const std::string before = readAll(path);
    // The failing write aims at the same path, and the old bytes must survive it unchanged; the 5
    // x 3 write after it shows a successful write does replace them.
    EXPECT_FALSE(codec.writeImage(DecodedImage(), path));
    EXPECT_EQ(readAll(path), before);
    ASSERT_TRUE(codec.writeImage(gradient(5, 3), path));
    EXPECT_EQ(codec.decodeFile(path).image.width, 5);
}

TEST(DdsFiles, WrittenTexturesHavePowerOfTwoSidesAndAFullMipChain) {
    TempFolder folder;
    int detail = 0;
    // The codec writes its DDS detail codes into this int, which the checks below read after each
    // call.
    ImageCodec codec(&detail);
    // 100 x 60 grows to 128 x 64, the next powers of two up.
    ASSERT_TRUE(codec.writeImage(DecodedImage(100, 60, 0xFF3366CCu), folder.file("tex.dds")));
    const std::string file = readAll(folder.file("tex.dds"));
    const auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
               uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24;
    };
    EXPECT_EQ(file.substr(0, 4), "DDS ");
    EXPECT_EQ(u32(12), 64u);  // height
    EXPECT_EQ(u32(16), 128u); // width
    EXPECT_EQ(u32(28), 5u);   // levels 128, 64, 32, 16 and 8 wide
    EXPECT_EQ(file.substr(84, 4), "DXT1");
    // Levels of 32x16, 16x8, 8x4, 4x2 and 2x1 blocks of 8 bytes, then the top level once more.
    EXPECT_EQ(file.size(), 128u + (512 + 128 + 32 + 8 + 2) * 8 + 512 * 8);

    const auto back = codec.decodeFile(folder.file("tex.dds"));
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.image.width, 128);
    EXPECT_EQ(back.image.height, 64);
    // 10006 is the code a successful read leaves.
    EXPECT_EQ(detail, 10006);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((back.image.at(64, 32) >> shift) & 0xFF), int((0x3366CCu >> shift) & 0xFF), 8);
}

// The code persists from call to call, so each check reads what the step just above left, and the
// steps must stay in this order.
TEST(DdsFiles, EachFailingStepLeavesItsDetailCode) {
    TempFolder folder;
    int detail = 0;
    ImageCodec codec(&detail);
    EXPECT_FALSE(codec.decodeFile(folder.file("absent.dds")).ok());
    EXPECT_EQ(detail, 10001);

    std::ofstream(folder.file("text.dds"), std::ios::binary) << "not a texture at all";
    EXPECT_FALSE(codec.decodeFile(folder.file("text.dds")).ok());
    EXPECT_EQ(detail, 10002);

    ASSERT_TRUE(codec.writeImage(DecodedImage(8, 8, 0xFFFFFFFFu), folder.file("good.dds")));
    std::string file = readAll(folder.file("good.dds"));
    // The cut copy keeps the 128-byte header and only 10 bytes of pixel data, which gives 10004
    // rather than 10003.
    std::ofstream(folder.file("cut.dds"), std::ios::binary) << file.substr(0, 128 + 10);
    EXPECT_FALSE(codec.decodeFile(folder.file("cut.dds")).ok());
    EXPECT_EQ(detail, 10004);

    // The uncut copy with the four-character code at offset 84 replaced gets past reading and
    // fails at making the surface, with 10003.
    file.replace(84, 4, "ABCD"); // a four-character code no surface can be made of
    std::ofstream(folder.file("odd.dds"), std::ios::binary) << file;
    EXPECT_FALSE(codec.decodeFile(folder.file("odd.dds")).ok());
    EXPECT_EQ(detail, 10003);

    // Other formats leave the code alone: it is never cleared during a run.
    EXPECT_FALSE(codec.decodeFile(folder.file("absent.png")).ok());
    EXPECT_EQ(detail, 10003);
}

TEST(MipChains, LevelCountsAndAveraging) {
    const std::tuple<int, int, int> counts[] = {{256, 256, 7}, {64, 64, 5},  {3, 3, 1},
                                                {2, 2, 0},     {128, 64, 5}, {1, 1, 0}};
    // The pairs are the expected counts as given; 128 x 64 gives 5, the same count the written DDS
    // header carried above.
    for (const auto &[w, h, n] : counts)
        EXPECT_EQ(codecs::mipLevelCount(w, h), n) << w << "x" << h;

    // A 3x3 picture: the right column and bottom row form blocks of their own (2 and 1 pixels).
    DecodedImage image(3, 3, 0xFF000000u);
    image.at(0, 0) = 0xFF040404u;
    image.at(1, 1) = 0xFF080808u;
    image.at(2, 0) = 0xFF0A0A0Au;
    image.at(2, 2) = 0xFF090909u;
    // Each 2 x 2 block's average is written over the whole block: (1, 0) was black before and now
    // holds the top-left block's average.
    codecs::averageBlocks(image);
    EXPECT_EQ(image.at(1, 0), 0xFF030303u); // (4 + 0 + 0 + 8) / 4
    EXPECT_EQ(image.at(2, 1), 0xFF050505u); // (10 + 0) / 2
    EXPECT_EQ(image.at(0, 2), 0xFF000000u);
    // (2, 2) is a block of one pixel, so its value stays 9; alpha is 0xFF everywhere and stays so.
    EXPECT_EQ(image.at(2, 2), 0xFF090909u);
}

TEST(MipChains, TexturesHalveEachLevelAndCarryTheCompressionLetter) {
    ImageCodec codec;
    Surface surface(64, 32, 16);
    // Pure red survives 565 exactly: 255 * 31 / 255 = 31 packed, and 255 / 31 * 31 = 255 back, so
    // the smallest level can be compared for equality.
    surface.fillColour(0xFF0000);
    const auto texture = codec.makeMipMappedTexture(surface, '1', true);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat, "DXT1");
    ASSERT_EQ(texture->levels.size(), 4u); // 64x32, 32x16, 16x8, 8x4
    EXPECT_EQ(texture->levels[3].width, 8);
    EXPECT_EQ(texture->levels[3].height, 4);
    EXPECT_EQ(texture->levels[3].colour(7, 3), 0xFF0000u);
    // Without the flag the texture carries no compression name, whatever the letter.
    EXPECT_EQ(codec.makeMipMappedTexture(surface, '1', false)->pixelFormat, "");
}

TEST(Surfaces, PicturesArePackedForTheSurfaceLayout) {
    DecodedImage image(2, 1);
    image.at(0, 0) = 0x80FFFFFFu; // alpha is dropped
    image.at(1, 0) = 0xFF123456u;
    const Surface s16 = surfaceFromImage(image, 16), s32 = surfaceFromImage(image, 32);
    // White packs to 31 << 11 | 63 << 5 | 31 = 0xFFFF; the 0x80 alpha plays no part.
    EXPECT_EQ(s16.pixel(0, 0), 0xFFFFu);
    // For 0x123456: red 18 * 31 / 255 = 2, green 52 * 63 / 255 = 12, blue 86 * 31 / 255 = 10, so
    // the packed pixel is 0x118A.
    EXPECT_EQ(s16.pixel(1, 0), PixelLayout::forDepth(16).pack(0x123456));
    EXPECT_EQ(s32.colour(1, 0), 0x123456u);
    EXPECT_FALSE(s32.colourKey.has_value());
    // Coming back from a surface, a pixel gets alpha 0xFF.
    EXPECT_EQ(imageFromSurface(s32).at(1, 0), 0xFF123456u);
}

// PCX fixtures: a 128-byte header followed by run-length lines.
std::vector<uint8_t> pcxHeader(int width, int height, int bitsPerPlane, int planes, int bytesPerLine) {
    // Only the low byte of each size is set, so fixtures must stay at most 256 pixels per side and
    // 255 bytes per line; the first column and row stay zero.
    std::vector<uint8_t> h(128, 0);
    // Manufacturer 10, version 5, encoding 1 (run-length), then bits per plane; bytes 8 and 10
    // hold the last column and row.
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = uint8_t(bitsPerPlane);
    h[8] = uint8_t(width - 1), h[10] = uint8_t(height - 1);
    h[65] = uint8_t(planes), h[66] = uint8_t(bytesPerLine);
    return h;
}

TEST(PcxFiles, SixteenColoursFromFourPlanesUseTheHeaderPalette) {
    auto file = pcxHeader(8, 1, 1, 4, 1);
    // Palette entry i is (i * 16, i, 7), so index 9 gives (144, 9, 7) and index 2 gives (32, 2,
    // 7).
    for (int i = 0; i < 16; ++i)
        file[16 + i * 3] = uint8_t(i * 16), file[17 + i * 3] = uint8_t(i), file[18 + i * 3] = 7;
    // Pixel 0 has planes 0 and 3 set (index 9); pixel 7 has plane 1 (index 2).
    for (uint8_t b : {0x80, 0x01, 0x00, 0x80})
        file.push_back(b);
    const auto r = codecs::decodePcx(bytesOf(file));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.image.at(0, 0), codecs::argb(9 * 16, 9, 7));
    EXPECT_EQ(r.image.at(7, 0), codecs::argb(32, 2, 7));
    EXPECT_EQ(r.image.at(3, 0), codecs::argb(0, 0, 7));
}

TEST(PcxFiles, TrueColourAndPaletteMarker) {
    // The planes follow one another within the line: both red bytes, then both green, then both
    // blue, so pixel 0 is (10, 30, 50).
    auto rgb = pcxHeader(2, 1, 8, 3, 2);
    for (uint8_t b : {10, 20, 30, 40, 50, 60})
        rgb.push_back(b);
    auto r = codecs::decodePcx(bytesOf(rgb));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.image.at(0, 0), codecs::argb(10, 30, 50));
    EXPECT_EQ(r.image.at(1, 0), codecs::argb(20, 40, 60));

    auto indexed = pcxHeader(2, 2, 8, 1, 2);
    for (uint8_t b : {1, 1, 1, 1})
        indexed.push_back(b);
    std::vector<uint8_t> palette(768, 0);
    palette[3] = 200; // entry 1 is red
    auto withMarker = indexed;
    // Byte 12 right before the last 768 bytes marks them as the palette, three bytes per entry.
    withMarker.push_back(12);
    withMarker.insert(withMarker.end(), palette.begin(), palette.end());
    r = codecs::decodePcx(bytesOf(withMarker));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.image.at(1, 1), codecs::argb(200, 0, 0));

    auto withoutMarker = indexed;
    // With another byte in the marker's place the trailing palette is not used and every index-1
    // pixel decodes black.
    withoutMarker.push_back(0);
    withoutMarker.insert(withoutMarker.end(), palette.begin(), palette.end());
    r = codecs::decodePcx(bytesOf(withoutMarker));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.image.width, 2);
    for (uint32_t p : r.image.pixels)
        EXPECT_EQ(p, codecs::argb(0, 0, 0));
}

TEST(PcxFiles, ARunNeverCarriesIntoTheNextLine) {
    auto file = pcxHeader(2, 2, 8, 1, 2);
    // Line 0: a run of 5 (3 dropped); line 1: two literals.
    for (uint8_t b : {0xC5, 7, 8, 9})
        file.push_back(b);
    file.push_back(12);
    std::vector<uint8_t> palette(768);
    // Entry k of this palette is (k, k, k), so each index reads back as a grey of its own value.
    for (int i = 0; i < 768; ++i)
        palette[i] = uint8_t(i / 3);
    file.insert(file.end(), palette.begin(), palette.end());
    const auto r = codecs::decodePcx(bytesOf(file));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.image.at(1, 0), codecs::argb(7, 7, 7));
    EXPECT_EQ(r.image.at(0, 1), codecs::argb(8, 8, 8));
    EXPECT_EQ(r.image.at(1, 1), codecs::argb(9, 9, 9));
}

TEST(PcxFiles, LinesOfOneLiteralByteRead) {
    // Eight lines of one byte each: as short as a PCX file can be, and still a whole picture.
    auto file = pcxHeader(8, 8, 1, 1, 1);
    // 0x55 has bit 7 clear and 0xAA has it set, so the first pixel is black on even lines and
    // white on odd ones, although the header palette is all zero.
    for (int y = 0; y < 8; ++y)
        file.push_back(y % 2 ? 0xAA : 0x55);
    const auto r = codecs::decodePcx(bytesOf(file));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.image.at(0, 0), codecs::argb(0, 0, 0));
    EXPECT_EQ(r.image.at(0, 1), codecs::argb(255, 255, 255));
    // Dropping the last byte leaves seven lines for a height of eight.
    file.pop_back();
    EXPECT_FALSE(codecs::decodePcx(bytesOf(file)).ok()) << "a line is missing";
}

// PSD fixtures: header, three empty sections, compression, channel data.
std::vector<uint8_t> psd(uint16_t channels, uint16_t depth, uint16_t mode, uint16_t compression,
                         std::vector<uint8_t> body) {
    // The signature, version 1, then six reserved zero bytes.
    std::vector<uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    auto be16 = [&](uint32_t v) { f.push_back(uint8_t(v >> 8)), f.push_back(uint8_t(v)); };
    auto be32 = [&](uint32_t v) { be16(v >> 16), be16(v & 0xFFFF); };
    // PSD stores height before width; mode 3 is RGB, 1 grey and 4 CMYK.
    be16(channels), be32(1), be32(2), be16(depth), be16(mode); // 2 wide, 1 high
    // Zero lengths for the colour-mode data, image resources and layer sections.
    be32(0), be32(0), be32(0);
    // 0 is raw and 1 PackBits.
    be16(compression);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

TEST(PsdFiles, OnlyEightBitRgbReadsAndMissingAlphaIsOpaque) {
    // Raw data is planar: 1, 2 are red, 3, 4 green, 5, 6 blue, giving (1, 3, 5) and (2, 4, 6).
    const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6};
    const auto r = codecs::decodePsd(bytesOf(psd(3, 8, 3, 0, raw)));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.image.at(0, 0), codecs::argb(1, 3, 5, 255));
    EXPECT_EQ(r.image.at(1, 0), codecs::argb(2, 4, 6, 255));

    EXPECT_FALSE(codecs::decodePsd(bytesOf(psd(3, 8, 1, 0, raw))).ok()); // grey
    EXPECT_FALSE(codecs::decodePsd(bytesOf(psd(4, 8, 4, 0, raw))).ok()); // CMYK
    EXPECT_FALSE(codecs::decodePsd(bytesOf(psd(3, 16, 3, 0, raw))).ok());
    EXPECT_FALSE(codecs::decodePsd(bytesOf(psd(3, 8, 3, 2, raw))).ok());
    // Three bytes cover only half of the six a 2 x 1 picture of three channels needs.
    EXPECT_FALSE(codecs::decodePsd(bytesOf(psd(3, 8, 3, 0, {1, 2, 3}))).ok()); // cut short
}

TEST(PsdFiles, PackBitsRunsStopAtTheChannelEnd) {
    // Row-count table (3 channels x 1 row x 2 bytes), then per channel: a run of 9 (only 2 fit),
    // a literal pair, and a literal whose second byte would overrun.
    std::vector<uint8_t> body(6, 0);
    // The row byte counts are left zero and decoding still succeeds. 0xF8 is -8, a run of 1 + 8 =
    // 9 copies of 40 cut to channel 0's two pixels; each 1 after it starts a literal of two bytes,
    // 50, 51 for green and 60, 61 for blue.
    for (uint8_t b :
         {uint8_t(0xF8), uint8_t(40), uint8_t(1), uint8_t(50), uint8_t(51), uint8_t(1), uint8_t(60), uint8_t(61)})
        body.push_back(b);
    const auto r = codecs::decodePsd(bytesOf(psd(3, 8, 3, 1, body)));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.image.at(0, 0), codecs::argb(40, 50, 60));
    EXPECT_EQ(r.image.at(1, 0), codecs::argb(40, 51, 61));
}

} // namespace
} // namespace display

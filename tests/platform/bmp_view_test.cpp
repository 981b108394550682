// The one reading of 24-bit BMP headers: what each form takes and refuses, and where the rows lie.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/bmp.h"

namespace varudo {
namespace {

// Offsets count from the start of the file: 18 is the width, 22 the height, 34 the image size. The
// copy goes through memcpy because fields such as the one at 10 are not aligned for a 32-bit
// access. The caller must keep the whole field inside the bytes.
void set32(PictureBytes* b, int at, std::int32_t v) { std::memcpy(b->data() + at, &v, 4); }
void set16(PictureBytes* b, int at, std::int16_t v) { std::memcpy(b->data() + at, &v, 2); }

// A 5 x 3 picture whose pixel in row y (as seen, from the top) starts with the byte 10 * y.
PictureBytes five_by_three() {
    QImage image(5, 3, QImage::Format_RGB32);
    // The row number goes into blue because BMP stores blue first, so the first bytes of the rows
    // are 0, 10 and 20.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(x, 0, 10 * y));
    return encode_bmp24(image);
}

TEST(Bmp24View, ReadsTheFieldsAndFindsTheRows) {
    PictureBytes file = five_by_three();  // rows of 16 bytes
    // Makes the horizontal resolution differ from the vertical 3780, so that mixing up the two
    // fields would show.
    set32(&file, 38, 2835);
    Bmp24View v;
    ASSERT_EQ(read_bmp24(file, Bmp24Form::snapshot, &v), Bmp24Fault::none);
    EXPECT_EQ(v.width, 5);
    EXPECT_EQ(v.height, 3);
    EXPECT_EQ(v.rows, 3);
    EXPECT_EQ(v.row_bytes, 16);
    EXPECT_EQ(v.image_size, 48);
    EXPECT_EQ(v.file_size, 54u + 48u);
    EXPECT_EQ(v.x_resolution, 2835);
    EXPECT_EQ(v.y_resolution, 3780);
    EXPECT_TRUE(v.bottom_up);
    // The first stored row is the bottom one of the picture here; row_from_top has to turn the
    // order round.
    EXPECT_EQ(v.stored_row(0), reinterpret_cast<const uchar*>(file.constData()) + 54);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(v.row_from_top(y)[0], 10 * y) << y;

    // The same rows declared top-down, behind a colour table of 8 bytes: only the lenient
    // form takes it, and finds the rows where they are.
    PictureBytes top_down = file.left(54) + QByteArray(8, '\0');
    // The source rows lie bottom-up, so stored row 2 is the top one and must be appended first.
    for (int y = 2; y >= 0; --y) top_down += file.mid(54 + 16 * y, 16);
    set32(&top_down, 10, 62);
    set32(&top_down, 22, -3);
    Bmp24View t;
    // This file breaks two snapshot rules, the offset of 62 and the negative height; the offset is
    // the one reported.
    EXPECT_EQ(read_bmp24(top_down, Bmp24Form::snapshot, &t), Bmp24Fault::pixel_offset);
    ASSERT_EQ(read_bmp24(top_down, Bmp24Form::any, &t), Bmp24Fault::none);
    EXPECT_FALSE(t.bottom_up);
    EXPECT_EQ(t.rows, 3);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(t.row_from_top(y)[0], 10 * y) << y;
    EXPECT_EQ(load_picture(top_down), load_picture(file));
}

TEST(Bmp24View, RowLengthOfASnapshotComesFromTheImageSize) {
    PictureBytes file = five_by_three();
    file += QByteArray(3 * 4, '\0');
    // The snapshot form divides the image size by the rows, 60 / 3 = 20, and needs the 12 bytes
    // added above. The lenient form pads 5 * 3 = 15 up to 16 and ignores this field.
    set32(&file, 34, 3 * 20);  // rows of 20 bytes, longer than the width needs
    Bmp24View v;
    ASSERT_EQ(read_bmp24(file, Bmp24Form::snapshot, &v), Bmp24Fault::none);
    EXPECT_EQ(v.row_bytes, 20);
    ASSERT_EQ(read_bmp24(file, Bmp24Form::any, &v), Bmp24Fault::none);
    EXPECT_EQ(v.row_bytes, 16);
}

TEST(Bmp24View, RefusesWhatIsNotInTheForm) {
    struct Case {
        const char* name;
        std::function<void(PictureBytes*)> spoil;
        Bmp24Fault any;       // what the lenient form says
        Bmp24Fault snapshot;  // what the snapshot form says
    };
    using F = Bmp24Fault;
    // The expected faults also fix which check answers first. With height 4 the lenient form needs
    // 54 + 4 * 16 = 118 bytes of the 102 present, while the snapshot form already stops at 48 / 4
    // = 12 bytes per row, fewer than the 15 that five pixels take. Cutting one byte removes only
    // padding, yet both forms refuse, so padding counts as part of the last row.
    const Case cases[] = {
        {"as written", [](PictureBytes*) {}, F::none, F::none},
        {"empty", [](PictureBytes* b) { b->clear(); }, F::too_short, F::too_short},
        {"53 bytes", [](PictureBytes* b) { b->truncate(53); }, F::too_short, F::too_short},
        {"not BM", [](PictureBytes* b) { (*b)[0] = 'X'; }, F::no_signature, F::no_signature},
        {"information header of 124",
         [](PictureBytes* b) {
             // A longer header is no fault in the lenient form: it gets as far as the rows, which
             // would start at 14 + 124 = 138, past the 102 bytes of the file.
             set32(b, 14, 124);
             set32(b, 10, 138);
         },
         F::rows_beyond_file, F::info_header},
        {"information header of 12", [](PictureBytes* b) { set32(b, 14, 12); }, F::info_header, F::info_header},
        {"rows start inside the header", [](PictureBytes* b) { set32(b, 10, 50); }, F::pixel_offset, F::pixel_offset},
        {"rows start past the end", [](PictureBytes* b) { set32(b, 10, 0x7FFFFFF0); }, F::rows_beyond_file,
         F::pixel_offset},
        {"two planes", [](PictureBytes* b) { set16(b, 26, 2); }, F::planes, F::planes},
        {"32 bits per pixel", [](PictureBytes* b) { set16(b, 28, 32); }, F::bit_depth, F::bit_depth},
        {"bit fields", [](PictureBytes* b) { set32(b, 30, 3); }, F::compressed, F::compressed},
        {"width 0", [](PictureBytes* b) { set32(b, 18, 0); }, F::width, F::width},
        {"negative width", [](PictureBytes* b) { set32(b, 18, -5); }, F::width, F::width},
        {"height 0", [](PictureBytes* b) { set32(b, 22, 0); }, F::height, F::height},
        {"top-down", [](PictureBytes* b) { set32(b, 22, -3); }, F::none, F::height},
        {"image size 0", [](PictureBytes* b) { set32(b, 34, 0); }, F::none, F::image_size},
        {"image size negative", [](PictureBytes* b) { set32(b, 34, -48); }, F::none, F::image_size},
        {"rows of the image size too short", [](PictureBytes* b) { set32(b, 34, 14 * 3); }, F::none, F::image_size},
        {"image size past the end", [](PictureBytes* b) { set32(b, 34, 49); }, F::none, F::rows_beyond_file},
        {"last row cut short", [](PictureBytes* b) { b->chop(1); }, F::rows_beyond_file, F::rows_beyond_file},
        {"one more row than the file holds", [](PictureBytes* b) { set32(b, 22, 4); }, F::rows_beyond_file,
         F::image_size},
        // Rows times height beyond 64 bits: must not wrap round into "fits".
        {"huge width and height",
         [](PictureBytes* b) {
             // A row would take 6442450944 bytes, and that times 2147483647 is about 1.38e19,
             // above the signed 64-bit limit of about 9.22e18.
             set32(b, 18, 0x7FFFFFFF);
             set32(b, 22, 0x7FFFFFFF);
         },
         F::rows_beyond_file, F::image_size},
        {"huge top-down height", [](PictureBytes* b) { set32(b, 22, INT32_MIN); }, F::rows_beyond_file, F::height},
    };
    const PictureBytes good = five_by_three();
    for (const Case& c : cases) {
        // Each case spoils its own copy, so no change carries over to the next one.
        PictureBytes file = good;
        c.spoil(&file);
        Bmp24View v;
        // No successful reading can give a negative width, so -7 marks a view that was not
        // written.
        v.width = -7;
        EXPECT_EQ(read_bmp24(file, Bmp24Form::any, &v), c.any) << c.name;
        EXPECT_EQ(read_bmp24(file, Bmp24Form::snapshot, &v), c.snapshot) << c.name;
        // Both readings share the view, so the mark can be expected to survive only when both
        // forms refuse; one that accepts fills in the width.
        if (c.any != F::none && c.snapshot != F::none) EXPECT_EQ(v.width, -7) << c.name << ": view changed";
    }
}

TEST(Bmp24View, NewFilesKeepToTheSnapshotForm) {
    // The widths cover rows with and without padding: 4 pixels fill 12 bytes exactly, while 1, 5
    // and 1001 pixels need one more byte, giving 4, 16 and 3004.
    for (const auto& [w, h] : {std::pair{1, 1}, {5, 3}, {4, 2}, {1001, 7}}) {
        const PictureBytes file = new_bmp24(w, h);
        Bmp24View v;
        ASSERT_EQ(read_bmp24(file, Bmp24Form::snapshot, &v), Bmp24Fault::none) << w << "x" << h;
        EXPECT_EQ(v.width, w);
        EXPECT_EQ(v.height, h);
        EXPECT_EQ(v.row_bytes, bmp24_row_bytes(w));
        EXPECT_EQ(qint64(v.file_size), file.size());
    }
    // A size that cannot be made gives empty bytes rather than a header without rows.
    EXPECT_TRUE(new_bmp24(0, 5).isEmpty());
    EXPECT_TRUE(new_bmp24(5, -1).isEmpty());
    EXPECT_TRUE(new_bmp24(30000, 30000).isEmpty());  // 2.7 GB: beyond the header's 32-bit sizes
}

}  // namespace
}  // namespace varudo

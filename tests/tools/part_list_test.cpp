// The editor's parts without a window: after every split, crop, turn and straightening, one
// part per tab with its tab's title, and what each tab shows is its part's stored picture
// turned by its angle.
#include <gtest/gtest.h>
#include <QTransform>
#include <vector>

#include "editor_fixture.h"
#include "picture/picture_object.h"
#include "platform/bmp.h"
#include "support/test_platform.h"
#include "tools/bmp_rotation.h"
#include "tools/crop_part.h"
#include "tools/part_list.h"

namespace varudo::test {
namespace {

// One step of the user's, and what it must make of the parts.
struct Step {
    enum Op { split, whole, add, crop, turn } op;
    int k = 0;                   // the part acted on (add: the tab whose picture is framed)
    SplitKind kind{};            // split
    std::vector<QRect> rects{};  // split: the parts' rectangles of the preview; add, crop: of the
                                 // picture framed, as the frame below gives it
    CropResult frame{};          // add, crop
    float delta = 0;             // turn
    int quarters = 0;            // turn: counterclockwise quarter turns of the stored picture
    float angle = 0;             // turn: the part's angle afterwards
};

// What the parts must be, kept by the simplest means: copies and Qt's exact quarter turns.
struct Expected {
    QImage main;
    std::vector<Part> parts;

    QImage shown(int k) const {
        if (k == 0) return main;
        const Part& p = parts[size_t(k - 1)];
        if (p.angle == 0.0f) return p.picture;
        return pixels_of_file(rotate_bmp(encode_bmp24(p.picture), p.angle, 0xFF));
    }

    void apply(const Step& s, const QImage& preview) {
        switch (s.op) {
        case Step::split:
            main = pixels_of(preview);
            parts.clear();
            for (const QRect& r : s.rects) parts.push_back({pixels_of(preview.copy(r)), 0.0f});
            break;
        case Step::whole:
            main = pixels_of(preview);
            parts.clear();
            break;
        case Step::add: parts.push_back({shown(s.k).copy(s.rects.at(0)), 0.0f}); break;
        case Step::crop: parts[size_t(s.k - 1)] = {shown(s.k).copy(s.rects.at(0)), 0.0f}; break;
        case Step::turn: {
            Part& p = parts[size_t(s.k - 1)];
            if (s.angle == 0.0f) p.picture = pixels_of(p.picture.transformed(QTransform().rotate(-90.0 * s.quarters)));
            p.angle = s.angle;
            break;
        }
        }
    }
};

void run(PartList& list, const Step& s, const QImage& preview) {
    switch (s.op) {
    case Step::split: list.split(preview, s.kind); break;
    case Step::whole: list.show_whole(preview); break;
    case Step::add: {
        const int added = list.add(list.shown(s.k), s.frame);
        EXPECT_EQ(added, list.count());
        break;
    }
    case Step::crop: EXPECT_TRUE(list.crop(s.k, list.shown(s.k), s.frame)); break;
    case Step::turn: EXPECT_TRUE(list.turn(s.k, s.delta)); break;
    }
}

void expect_same(const PartList& list, const Expected& expected) {
    ASSERT_EQ(list.count(), int(expected.parts.size()));
    EXPECT_EQ(pixels_of(list.shown(0)), expected.main);
    for (int k = 1; k <= list.count(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(PartList::title(k), QStringLiteral("图片%1").arg(k));
        EXPECT_EQ(list.part(k).angle, expected.parts[size_t(k - 1)].angle);
        EXPECT_EQ(pixels_of(list.part(k).picture), expected.parts[size_t(k - 1)].picture);
        EXPECT_EQ(pixels_of(list.shown(k)), expected.shown(k));
    }
}

// A frame at scale 1 from (x1, y1) to (x2, y2) gives the picture from (x1 - 2, y1 - 2), of
// (x2 - x1 + 4) x (y2 - y1 + 4) pixels.
CropResult at_scale_1(int x1, int y1, int x2, int y2) { return {{x1, y1}, {x2, y2}, 1.0f}; }

struct Scenario {
    const char* name;
    QSize preview;
    std::vector<Step> steps;
};

TEST(PartList, EveryTabShowsItsPartAfterEachStep) {
    const Scenario scenarios[] = {
        {"quarters of an odd-sized preview lose its last column and row",
         {101, 61},
         {{Step::split, 0, SplitKind::quarters, {{0, 0, 50, 30}, {50, 0, 50, 30}, {0, 30, 50, 30}, {50, 30, 50, 30}}}}},
        {"ninths: the third column starts at the integer part of 2W / 3",
         {101, 90},
         {{Step::split,
           0,
           SplitKind::ninths,
           {{0, 0, 33, 30},
            {33, 0, 33, 30},
            {67, 0, 33, 30},
            {0, 30, 33, 30},
            {33, 30, 33, 30},
            {67, 30, 33, 30},
            {0, 60, 33, 30},
            {33, 60, 33, 30},
            {67, 60, 33, 30}}}}},
        {"a quarter turn turns the stored picture of that part alone",
         {60, 80},
         {{Step::split, 0, SplitKind::halves_stacked, {{0, 0, 60, 40}, {0, 40, 60, 40}}},
          {Step::turn, 2, {}, {}, {}, 90, 1, 0}}},
        {"an own turn keeps the stored picture and shows it turned",
         {60, 80},
         {{Step::split, 0, SplitKind::halves_side_by_side, {{0, 0, 30, 80}, {30, 0, 30, 80}}},
          {Step::turn, 1, {}, {}, {}, 30, 0, 30},
          {Step::turn, 1, {}, {}, {}, 10, 0, 40}}},
        {"45 + 45 turns the picture that never held the first 45 by 90",
         {60, 80},
         {{Step::split, 0, SplitKind::halves_side_by_side, {{0, 0, 30, 80}, {30, 0, 30, 80}}},
          {Step::turn, 1, {}, {}, {}, 45, 0, 45},
          {Step::turn, 1, {}, {}, {}, 45, 1, 0}}},
        {"300 + 90 wraps once to 30; 270 more make 300, then 60 a whole turn",
         {60, 80},
         {{Step::split, 0, SplitKind::halves_side_by_side, {{0, 0, 30, 80}, {30, 0, 30, 80}}},
          {Step::turn, 2, {}, {}, {}, 300, 0, 300},
          {Step::turn, 2, {}, {}, {}, 90, 0, 30},
          {Step::turn, 2, {}, {}, {}, 270, 0, 300},
          {Step::turn, 2, {}, {}, {}, 60, 4, 0}}},
        {"a crop of a part shown turned takes it as shown, at angle 0",
         {120, 80},
         {{Step::split, 0, SplitKind::halves_side_by_side, {{0, 0, 60, 80}, {60, 0, 60, 80}}},
          {Step::turn, 2, {}, {}, {}, 30, 0, 30},
          {Step::crop, 2, {}, {{8, 8, 32, 24}}, at_scale_1(10, 10, 38, 30)},
          {Step::turn, 2, {}, {}, {}, 270, 3, 0}}},
        {"a crop after a quarter turn frames the turned picture",
         {120, 80},
         {{Step::split, 0, SplitKind::quarters, {{0, 0, 60, 40}, {60, 0, 60, 40}, {0, 40, 60, 40}, {60, 40, 60, 40}}},
          {Step::turn, 3, {}, {}, {}, 90, 1, 0},
          {Step::crop, 3, {}, {{0, 10, 40, 50}}, at_scale_1(2, 12, 38, 58)}}},
        {"manual crops add parts from the main picture, the same frame twice alike",
         {120, 80},
         {{Step::whole},
          {Step::add, 0, {}, {{20, 10, 44, 34}}, at_scale_1(22, 12, 62, 42)},
          {Step::add, 0, {}, {{20, 10, 44, 34}}, at_scale_1(22, 12, 62, 42)},
          {Step::turn, 2, {}, {}, {}, 90, 1, 0},
          {Step::add, 0, {}, {{0, 0, 120, 80}}, at_scale_1(2, 2, 118, 78)}}},
        {"a split after manual crops replaces them",
         {120, 80},
         {{Step::whole},
          {Step::add, 0, {}, {{20, 10, 44, 34}}, at_scale_1(22, 12, 62, 42)},
          {Step::split, 0, SplitKind::halves_stacked, {{0, 0, 120, 40}, {0, 40, 120, 40}}}}},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        TestPlatform tp;
        const QImage preview = coordinate_picture(sc.preview.width(), sc.preview.height());
        PartList list(tp.folder(), &tp.clock);
        Expected expected;
        for (size_t i = 0; i < sc.steps.size(); ++i) {
            SCOPED_TRACE("after step " + std::to_string(i + 1));
            run(list, sc.steps[i], preview);
            expected.apply(sc.steps[i], preview);
            expect_same(list, expected);
        }
    }
}

TEST(PartList, FramesBeyondThePictureOrWithoutAreaGiveWhite) {
    const QImage picture = coordinate_picture(300, 200);
    // Picture pixels -10 to 349 across and -5 to 214 down.
    const QImage part = cropped_part(picture, at_scale_1(-8, -3, 346, 213));
    ASSERT_EQ(part.size(), QSize(358, 220));
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const int px = x - 10, py = y - 5;
            const bool inside = px >= 0 && py >= 0 && px < 300 && py < 200;
            ASSERT_EQ(part.pixel(x, y), inside ? picture.pixel(px, py) : 0xFFFFFFFF) << x << ", " << y;
        }
    }
    const QImage white = cropped_part(picture, at_scale_1(200, 150, 98, 100));
    EXPECT_EQ(white.size(), QSize(1, 1));
    EXPECT_EQ(white.pixel(0, 0), 0xFFFFFFFF);
    EXPECT_EQ(cropped_part(QImage(), at_scale_1(0, 0, 96, 46)).size(), QSize(100, 50));
}

TEST(PartList, WhatCannotBeDoneLeavesThePartsAsTheyWere) {
    TestPlatform tp;
    PartList list(tp.folder(), &tp.clock);
    // A preview narrower than its columns gives parts of no pixels, each one white pixel, so
    // still a picture.
    list.split(coordinate_picture(2, 90), SplitKind::ninths);
    ASSERT_EQ(list.count(), 9);
    EXPECT_EQ(list.part(1).picture.size(), QSize(1, 1));
    EXPECT_EQ(list.part(1).picture.pixel(0, 0), 0xFFFFFFFF);
    EXPECT_TRUE(list.turn(1, 90));
    // The picture object cannot write the own rotation's picture or the one to straighten to
    // its temporary file (a folder stands where it would go): the part stays as it was.
    const QString blocked = tp.path_of(QStringLiteral("tempimg%1").arg(tp.clock.ms_since_start() % 1000));
    ASSERT_TRUE(QDir().mkdir(blocked));
    const QImage first = list.part(1).picture;
    EXPECT_FALSE(list.turn(1, 30));
    EXPECT_EQ(list.part(1).angle, 0.0f);
    EXPECT_EQ(list.shown(1), first);
    PictureObject object(tp.folder(), &tp.clock);
    EXPECT_FALSE(list.straighten(1, object));
    EXPECT_EQ(list.part(1).picture, first);
    ASSERT_TRUE(QDir().rmdir(blocked));
    // A frame so far beyond the picture that its part could not be held makes no part, and
    // no smaller one.
    const CropResult far = at_scale_1(0, 0, 200000, 10);
    const QImage second = list.part(2).picture;
    EXPECT_TRUE(cropped_part(list.shown(0), far).isNull());
    EXPECT_EQ(list.add(list.shown(0), far), 0);
    EXPECT_FALSE(list.crop(2, list.shown(0), far));
    EXPECT_EQ(list.part(2).picture, second);
    // A part that is not there.
    for (int k : {-1, 10}) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(list.turn(k, 90));
        EXPECT_FALSE(list.crop(k, list.shown(0), at_scale_1(0, 0, 10, 10)));
        EXPECT_FALSE(list.straighten(k, object));
        EXPECT_TRUE(list.shown(k).isNull());
    }
    EXPECT_EQ(list.count(), 9);
    // The own rotation's passage through the picture object leaves none of its files.
    list.split(coordinate_picture(60, 80), SplitKind::halves_stacked);
    ASSERT_TRUE(list.turn(1, 30));
    EXPECT_EQ(QDir(tp.folder()).entryList(QDir::Files), QStringList());
}

TEST(PartList, StraighteningStartsFromTheStoredPictureAndDropsTheShownTurn) {
    TestPlatform tp;
    PartList list(tp.folder(), &tp.clock);
    list.split(coordinate_picture(120, 80), SplitKind::halves_side_by_side);
    const QImage stored = list.part(2).picture;
    ASSERT_TRUE(list.turn(2, 30));
    PictureObject object(tp.folder(), &tp.clock);
    ASSERT_TRUE(list.straighten(2, object));
    EXPECT_EQ(list.part(2).angle, 0.0f);
    EXPECT_EQ(pixels_of(list.shown(2)), pixels_of(list.part(2).picture));
    // The same straightening of the stored picture by a picture object of its own.
    PictureObject alone(tp.folder(), &tp.clock);
    ASSERT_TRUE(alone.load_bytes(encode_bmp24(stored)));
    alone.straighten();
    EXPECT_EQ(pixels_of(list.part(2).picture), pixels_of_file(alone.save_bytes()));
    EXPECT_EQ(pixels_of(list.part(1).picture), pixels_of(coordinate_picture(120, 80).copy(0, 0, 60, 80)));
}

}  // namespace
}  // namespace varudo::test

#pragma once
// Value types shared by every part of the program.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace varudo {

// One whole encoded picture file (BMP, JPEG, PNG, ...).
using PictureBytes = QByteArray;

// 0x00BBGGRR: byte 0 red, byte 1 green, byte 2 blue; the high byte is ignored.
using Colour = std::int32_t;

constexpr Colour colour_rgb(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
constexpr int red_of(Colour c) { return c & 0xFF; }
constexpr int green_of(Colour c) { return (c >> 8) & 0xFF; }
constexpr int blue_of(Colour c) { return (c >> 16) & 0xFF; }
constexpr Colour kWhite = 0xFFFFFF;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Pixel types as the scanner takes them.
enum PixelType : int { pixel_black_white = 0, pixel_grey = 1, pixel_colour = 2 };

// Picture formats of the save folder.
enum SaveFormat : int { format_jpg = 0, format_bmp = 1, format_png = 2 };

// What the save controls say when a picture is saved: the format (a SaveFormat, -1 when none
// is selected), the folder as typed, and the JPG quality as the slider's position, 1..10.
struct SaveSettings {
    int format = -1;
    QString folder;
    int quality_step = 10;
};

}  // namespace varudo

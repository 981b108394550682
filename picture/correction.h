#pragma once
// Automatic correction of a scanned picture: how far its content is turned is measured, and
// the picture is turned back by that much.
//
// Pictures are CV_8UC3 in BGR order. Angles are in degrees as seen on screen (x to the right,
// y downwards): content skewed by +3 degrees has its horizontal lines falling to the right, that
// is, it is turned 3 degrees clockwise; turning a picture by +3 degrees turns it counterclockwise.
#include <opencv2/core.hpp>

namespace varudo::imaging {

// The modes of `straighten_picture`.
enum CorrectionMode : int {
    kStraighten = 1,  // measure the skew and turn it back
};

// What the content was taken for when its skew was measured.
enum class ContentKind {
    none,   // no content, or nothing whose direction can be trusted: left as it is
    block,  // one dominant rectangle: an ID card, a photo, a printed block
    text,   // many small marks in lines: a page of text
};

struct Skew {
    ContentKind kind = ContentKind::none;
    double degrees = 0.0;      // how far the content is turned clockwise on screen
    double uncertainty = 0.0;  // how far `degrees` may be off, from how much its evidence differs
};

// Measures the skew of the content of `picture` on a light ground: the scanner's glass, or paper
// that may fill the picture, lit unevenly, grainy and a little coloured (its light is followed
// across the picture). A blank or one-colour picture, one too small to tell, and one whose
// evidence disagrees (a dominant rectangle against the lines of marks around or inside it, or
// the halves of a page against each other, beyond what they can be measured to) give kind none.
// Bands along the picture's edges (the grey rim of a scanner's lid, a shadow) and marks touching
// the edges are not taken as content; what lies inside a sheet that runs off the picture is.
Skew find_skew(const cv::Mat& picture);

// `picture` turned counterclockwise on screen by `degrees` around its centre with bilinear
// sampling, into a new picture the size of the turned picture's bounding box, so that nothing is
// cut; where the turned picture does not reach, the new one is white.
cv::Mat turned_on_white(const cv::Mat& picture, double degrees);

// Straightens `picture` in place: with mode kStraighten the content's skew is measured and the
// picture is replaced by itself turned back on white, enlarged so that no content is cut. A
// picture whose content is level (less than a tenth of a degree off, or not surely off at all
// for what its evidence can tell), that has no content, or whose skew cannot be measured is left
// exactly as it is, as it is with any other mode.
// Returns the angle the picture was turned by (equal to the skew found, so positive values turned
// it counterclockwise), 0 when it was left as it is.
float straighten_picture(cv::Mat& picture, int mode);

}  // namespace varudo::imaging

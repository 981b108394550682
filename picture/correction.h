#pragma once
// Automatic correction of a scanned picture.
#include <opencv2/core.hpp>

namespace varudo::imaging {

// Straightens `picture` (CV_8UC3, BGR) in place and returns the angle it was turned by, in
// degrees. `mode` selects the kind of correction.
float straighten_picture(cv::Mat& picture, int mode);

}  // namespace varudo::imaging

#include "picture/correction.h"

namespace varudo::imaging {

// No correction is made yet: the picture stays as it is and the angle is 0.
float straighten_picture(cv::Mat& /*picture*/, int /*mode*/) { return 0.0f; }

}  // namespace varudo::imaging

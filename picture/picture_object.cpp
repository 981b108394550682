#include "picture/picture_object.h"

namespace varudo {

PictureObject::PictureObject(QString program_folder, const Clock* clock) : folder_(std::move(program_folder)), clock_(clock) {}
PictureObject::~PictureObject() { destroy(); }
void PictureObject::destroy() { handle_ = 0; }
bool PictureObject::load_bytes(const PictureBytes&) { return false; }
PictureBytes PictureObject::save_bytes(const QString&) { return {}; }
int PictureObject::get_width() const { return -1; }
int PictureObject::get_height() const { return -1; }
float PictureObject::straighten(int) { return 0.0f; }
QString PictureObject::temp_path(const QString&) const { return {}; }

}  // namespace varudo

#pragma once
// What the picture editor is opened with, what it keeps from one opening to the next, and how
// it reports back: its opener (the main window) fills these in, so that the editor reads and
// calls nothing of the window that opens it.
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>

#include "picture/picture_object.h"
#include "platform/types.h"
#include "tools/part_list.h"

namespace varudo {

// The items of the main window's split menu, in menu order: the split made when the editor
// opens.
enum SplitMode : int {
    split_halves_stacked,
    split_halves_side,
    split_quarters,
    split_sixths,
    split_ninths,
    split_manual
};

// One opening of the editor.
struct EditorOpening {
    SplitMode split = split_halves_stacked;
    // The save controls of the opener as they stood at the opening; the opener is modal under
    // the editor, so they stand so until it closes.
    SaveSettings save;
    // Saves one picture as a file in the save folder, as the opener saves pictures (with its
    // history row, and its message on failure).
    std::function<void(const QImage& picture, const SaveSettings& settings)> save_picture;
    // Writes one line of the opener's debug log; true when it was written (the log is on).
    std::function<bool(const QString& line)> write_debug_line;
    // The byte that fills what a turn at an angle uncovers.
    std::uint8_t rotation_fill = 0xFF;
};

// What outlives an opening of the editor, kept by its opener for the whole run.
struct EditorMemory {
    EditorMemory(const QString& program_folder, const Clock* clock)
        : part_records(program_folder, clock), crop_picture(std::make_unique<PictureObject>(program_folder, clock)) {}

    // The parts of the last opening, until the next opening makes its own.
    PartList part_records;
    // Set once the editor has been opened for manual cropping; kept for the rest of the run.
    bool manual_crop_mode = false;
    // The angle last shown in the status bar during a drag; kept from one drag to the next.
    float rotation_shown_angle = 0.0f;
    // The debug log has said why the automatic correction straightens nothing.
    bool correction_missing_logged = false;
    // The crop window's picture object: it keeps the picture of the last crop until the next.
    std::unique_ptr<PictureObject> crop_picture;
};

}  // namespace varudo

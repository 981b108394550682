#pragma once
// The buttons of the main toolbar.

namespace varudo {

// Each button by its place on the toolbar, which is also what its click passes on; places 3,
// 8 and 11 hold separators, which raise no click.
enum class MainToolbarButton : int {
    scan = 0,
    copy = 1,
    id_copy = 2,
    continuous_scan = 4,
    continuous_id_scan = 5,
    split = 6,  // the one with a drop-down arrow
    open_folder = 7,
    news = 9,
    shop = 10,
    help = 12,
    contact = 13,
    text_recognition = 14,
};

// Places on the toolbar, separators included.
inline constexpr int kMainToolbarPlaces = 15;

}  // namespace varudo

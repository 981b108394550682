#pragma once
// The colour picker of the overlay mode: a button that shows its colour and opens the
// colour dialog when clicked.
#include <QPushButton>

#include "platform/types.h"

namespace varudo {

class ColourPicker : public QPushButton {
    Q_OBJECT
public:
    explicit ColourPicker(QWidget* parent = nullptr);

    // 0x00BBGGRR; the high byte is dropped.
    Colour colour() const { return colour_; }
    // Sets the colour without raising colour_chosen (what the program itself sets).
    void set_colour(Colour colour);
    // The user's choice: sets the colour and raises colour_chosen.
    void choose(Colour colour);

signals:
    void colour_chosen();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open_dialog();
    Colour colour_ = 0;
};

}  // namespace varudo

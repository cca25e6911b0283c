// Dialog units, the layout grid of the page templates, and their conversion to pixels as
// Windows computes it from the dialog font: the horizontal base unit is the average
// width of the 52 letters A-Z a-z (rounded), the vertical one the font's height; an x
// of the template is x * base / 4 pixels, a y is y * base / 8.
#pragma once

#include <QFont>
#include <QRect>

namespace morvane::utility {

// A place in a template: x, y, width, height in dialog units.
struct DialogRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

class DialogUnits {
public:
    DialogUnits(int base_x, int base_y) : base_x_(base_x), base_y_(base_y) {}
    static DialogUnits ForFont(const QFont& font);

    int base_x() const { return base_x_; }
    int base_y() const { return base_y_; }
    int X(int units) const;
    int Y(int units) const;
    QRect ToPixels(DialogRect rect) const;

private:
    int base_x_;
    int base_y_;
};

// The templates' font: "MS Shell Dlg" 8 pt stands as DejaVu Sans Condensed 8 pt.
QFont DialogFont();

}  // namespace morvane::utility

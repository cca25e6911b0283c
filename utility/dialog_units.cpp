#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace morvane::utility {
namespace {

// Rounds to the nearest integer, halves away from zero, as Windows' MulDiv does.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

DialogUnits DialogUnits::ForFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(letters);
    return DialogUnits(MulDiv(width, 1, 52), metrics.height());
}

int DialogUnits::X(int units) const { return MulDiv(units, base_x_, 4); }
int DialogUnits::Y(int units) const { return MulDiv(units, base_y_, 8); }

// Both corners are mapped, as Windows maps a template rectangle.
QRect DialogUnits::ToPixels(DialogRect rect) const {
    const int left = X(rect.x);
    const int top = Y(rect.y);
    return QRect(left, top, X(rect.x + rect.w) - left, Y(rect.y + rect.h) - top);
}

QFont DialogFont() {
    QFont font(QStringLiteral("DejaVu Sans Condensed"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace morvane::utility

/*
 * Lays out a small dialog with the icon beside a text that names the program, its version and the
 * device library's version, above an OK button that accepts and so closes it.
 */
#include "about_box.h"

#include "message_boxes.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace morvane::utility {

AboutBox::AboutBox(const QString& library_version, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About ") + kApplicationTitle);

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/morvane-utility.svg")).pixmap(48, 48));
    auto* text = new QLabel(QStringLiteral("%1, Version %2\nDevice library %3")
                                .arg(kApplicationTitle, QCoreApplication::applicationVersion(), library_version),
                            this);
    // Lets the user select and copy the versions, for example into a problem report.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size hint, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace morvane::utility

/*
 * Blocks its caller in a nested event loop until the box is closed; no result is handed back.
 */
#include "message_boxes.h"

#include <QMessageBox>

namespace morvane::utility {

void ShowMessageBox(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

}  // namespace morvane::utility

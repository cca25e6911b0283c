#include "message_boxes.h"

#include <QMessageBox>
#include <atomic>

namespace morvane::utility {
namespace {

class RealMessageBoxes final : public MessageBoxes {
public:
    void Show(QWidget* owner, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, owner);
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    }
};

RealMessageBoxes real_boxes;
std::atomic<MessageBoxes*> installed{nullptr};

}  // namespace

void ShowMessageBox(QWidget* owner, const QString& text) {
    MessageBoxes* boxes = installed.load();
    (boxes != nullptr ? *boxes : static_cast<MessageBoxes&>(real_boxes)).Show(owner, text);
}

void InstallMessageBoxes(MessageBoxes* boxes) { installed.store(boxes); }

}  // namespace morvane::utility

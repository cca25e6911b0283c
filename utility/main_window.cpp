/*
 * Runs the main dialog: a set of page tabs, a status line and the Save and Load Default buttons.
 * Its board calls go through `board_` as a pair of functions, the first making the library call on
 * the board thread, the second showing the outcome on the UI thread. The constructor lays out the
 * window and then queues the start-up job, whose outcome fills the status line and loads the first
 * page. Pages share that status line through their StatusReported signal, and a tab change clears
 * it before the new page is told.
 */
#include "main_window.h"

#include "Morvane.h"
#include "about_box.h"
#include "board_vocabulary/versions.h"
#include "dialog_units.h"
#include "event_router.h"
#include "message_boxes.h"
#include "page.h"
#include "page_tabs.h"
#include "pages/all_pages.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace morvane::utility {
namespace {

// The window's own controls, in dialog units, with their layout ids.
constexpr DialogRect kTabsPlace{7, 7, 466, 256};
constexpr DialogRect kStatusPlace{7, 268, 331, 20};
constexpr DialogRect kSavePlace{411, 264, 62, 24};
constexpr DialogRect kLoadDefaultPlace{344, 264, 62, 24};
// Only the size is used. With base units of 6 and 13 the window is 720 by 479 pixels.
constexpr DialogRect kWindowSize{0, 0, 480, 295};

void Place(QWidget& control, const char* name, int id, const DialogUnits& units, DialogRect place) {
    control.setObjectName(QLatin1String(name));
    control.setProperty("controlId", id);
    control.setGeometry(units.ToPixels(place));
}

// The board's revision as its letter; "?" when the query fails or names no letter.
QString PcbText() {
    int32_t revision = 0;
    const auto letter = GetHWVersion(&revision) == RC_SUCCESS ? vocabulary::RevisionLetter(revision) : std::nullopt;
    return QStringLiteral("PCB : %1").arg(letter ? QLatin1Char(*letter) : QLatin1Char('?'));
}

// A failed query shows as "?" in its own part of the line and leaves the others alone: "MCU DTP :
// 12" or "MCU DTP : ?". It calls the library, so it belongs on the board thread.
QString VersionText(const char* name, int32_t (*query)(int32_t*)) {
    int32_t version = 0;
    return query(&version) == RC_SUCCESS ? QStringLiteral("%1 : %2").arg(QLatin1String(name)).arg(version)
                                         : QStringLiteral("%1 : ?").arg(QLatin1String(name));
}

// What start-up learns on the board thread: the library's version, and the board's
// versions when it connected.
struct Versions {
    QString library;  // "major.minor"
    // Empty when the connection failed, which is how the UI side knows to show the message box.
    std::optional<QString> board;
};

}  // namespace

MainWindow::MainWindow(EventRouter& events, const QString& port, QWidget* parent)
    : QDialog(parent),
      tabs_(new PageTabs(this)),
      status_(new QLineEdit(this)),
      save_(new QPushButton(QStringLiteral("Save"), this)),
      load_default_(new QPushButton(QStringLiteral("Load Default"), this)),
      pages_(CreatePages({board_, events}, tabs_)) {
    Lay();
    Start(port);
}

// Close waits for the board thread, so no job is still running when the window's members are
// destroyed.
MainWindow::~MainWindow() { board_.Close(); }

void MainWindow::Lay() {
    setWindowTitle(kWindowCaption);
    setWindowIcon(QIcon(QStringLiteral(":/morvane-utility.svg")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Every place is computed once from the font the window has now; a font set later would not
    // move or resize anything.
    const DialogUnits units = DialogUnits::ForFont(font());
    setFixedSize(units.ToPixels(kWindowSize).size());

    Place(*tabs_, "pageTabs", 1000, units, kTabsPlace);
    Place(*status_, "statusLine", 1001, units, kStatusPlace);
    Place(*save_, "saveButton", 1002, units, kSavePlace);
    Place(*load_default_, "loadDefaultButton", 1007, units, kLoadDefaultPlace);
    status_->setAccessibleName(QStringLiteral("Status"));
    status_->setReadOnly(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one.
    for (QPushButton* button : {save_, load_default_}) button->setAutoDefault(false);
    setTabOrder(tabs_, status_);
    setTabOrder(status_, load_default_);
    setTabOrder(load_default_, save_);
    connect(save_, &QPushButton::clicked, this, &MainWindow::OnSave);
    connect(load_default_, &QPushButton::clicked, this, &MainWindow::OnLoadDefault);

    // The About box: F1, and the window's context menu.
    auto* about = new QAction(QStringLiteral("&About Morvane_Utility..."), this);
    about->setShortcut(QKeySequence::HelpContents);
    connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);
    // The action must belong to the window both for its shortcut to work and for the context menu
    // to list it.
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // A tab's index equals its page's position in `pages_`; OnTabChanged and OnLoadDefault
        // rely on that.
        tabs_->insertTab(static_cast<int>(i), pages_[i], pages_[i]->Title());
        connect(pages_[i], &Page::StatusReported, this, &MainWindow::SetStatusText);
    }
    tabs_->setCurrentIndex(0);
    // Connected last, because inserting the first tab already changes the current index and would
    // select a page before the start-up job is even queued.
    connect(tabs_, &PageTabs::currentChanged, this, &MainWindow::OnTabChanged);
}

// The event handlers are registered before the link opens; the board's versions are
// asked in the order HW, DTP, BL. Whether or not it connected, the first page loads
// (after the message box, when it did not).
void MainWindow::Start(const QString& port) {
    board_.Run(
        this,
        [device = port.toLocal8Bit()] {
            EventRouter::RegisterWithLibrary();
            int32_t major = 0;
            int32_t minor = 0;
            Get_DLL_Version(&major, &minor);
            Versions versions{QStringLiteral("%1.%2").arg(major).arg(minor), std::nullopt};
            // An empty port name leaves the choice of port to Connect. On failure the version
            // queries are skipped.
            if ((device.isEmpty() ? Connect() : ConnectPort(device.constData())) != RC_SUCCESS) return versions;
            // Separate statements fix the order of the three queries; as operands of one
            // expression they could run in another.
            const QString pcb = PcbText();
            const QString dtp = VersionText("MCU DTP", GetDTPVersion);
            const QString bl = VersionText("MCU BL", GetBLVersion);
            versions.board = pcb + QStringLiteral(", ") + dtp + QStringLiteral(", ") + bl;
            return versions;
        },
        [this](const Versions& versions) {
            library_version_ = versions.library;
            const QString library = QStringLiteral("DLL ver : ") + versions.library;
            if (versions.board) {
                SetStatusText(library + QStringLiteral(", ") + *versions.board);
            } else {
                SetStatusText(library);
                ShowMessageBox(this, QStringLiteral("Connect to device failed!!!"));
            }
            pages_.front()->StartPageLoad();
        });
}

void MainWindow::SetStatusText(const QString& text) { status_->setText(text); }

QString MainWindow::StatusText() const { return status_->text(); }

void MainWindow::OnTabChanged(int index) {
    SetStatusText(QString());
    if (index < 0 || static_cast<std::size_t>(index) >= pages_.size()) {
        // This raises currentChanged again with index 0, and that second call tells the page,
        // hence the return.
        tabs_->setCurrentIndex(0);  // no page selected: the first one
        return;
    }
    pages_[static_cast<std::size_t>(index)]->OnSelected();
}

void MainWindow::OnSave() {
    // Queued behind earlier jobs, so changes asked for before the click reach the board before the
    // flash update.
    board_.Run(
        this, [] { return SetFlashUpdate() == RC_SUCCESS; },
        [this](bool stored) {
            SetStatusText(stored ? QStringLiteral("Update Flash Success.") : QStringLiteral("Update Flash Failed!!!"));
        });
}

void MainWindow::OnLoadDefault() {
    board_.Run(
        this, [] { return SetLoadDefault() == RC_SUCCESS; },
        [this](bool loaded) {
            if (!loaded) {
                ShowMessageBox(this, QStringLiteral("Load default failed!!!"));
                return;
            }
            ShowMessageBox(this, QStringLiteral("Load default success."));
            // Read once the outcome is in, since the operator may have changed tabs after the
            // click. Every page is told, with true only for the one in view.
            const int selected = tabs_->currentIndex();
            for (std::size_t i = 0; i < pages_.size(); ++i)
                pages_[i]->OnDefaultsLoaded(static_cast<int>(i) == selected);
        });
}

void MainWindow::ShowAbout() {
    AboutBox about(library_version_, this);
    about.exec();
}

void MainWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window gets a show event each time it is shown again; the flag lets the signal out only
    // once.
    if (!shown_) {
        shown_ = true;
        emit Shown();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter in a field must not act on a button; Escape closes the window as Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Dropped before QDialog sees it, whose own handling of Enter clicks the default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace morvane::utility

#include "main_window.h"

#include "Morvane.h"
#include "about_box.h"
#include "dialog_builder.h"
#include "message_boxes.h"
#include "pages/config_tab1.h"
#include "pages/config_tab2.h"
#include "pages/config_tab3.h"
#include "pages/config_tab4.h"
#include "pages/config_tab5.h"
#include "pages/config_tab6.h"
#include "pages/config_tab7.h"
#include "page_tabs.h"
#include "status_text.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace morvane::utility {
namespace {

CMorvane_UtilityDlg* main_window = nullptr;

// The window's own controls, in dialog units.
constexpr DialogRect kTabsPlace{7, 7, 466, 256};
constexpr DialogRect kStatusPlace{7, 268, 331, 20};
constexpr DialogRect kSavePlace{411, 264, 62, 24};
constexpr DialogRect kLoadDefaultPlace{344, 264, 62, 24};
constexpr DialogRect kWindowSize{0, 0, 480, 295};

QString PcbText() {
    int32_t revision = 0;
    return GetHWVersion(&revision) == RC_SUCCESS ? QStringLiteral("PCB : %1").arg(QChar(u'A' + revision))
                                                 : QStringLiteral("PCB : ?");
}

QString VersionText(const char* name, int32_t (*query)(int32_t*)) {
    int32_t version = 0;
    return query(&version) == RC_SUCCESS ? QStringLiteral("%1 : %2").arg(QLatin1String(name)).arg(version)
                                         : QStringLiteral("%1 : ?").arg(QLatin1String(name));
}

}  // namespace

void SetStatusText(const QString& text) {
    if (main_window != nullptr) main_window->SetStatusText(text);
}

CMorvane_UtilityDlg* CMorvane_UtilityDlg::MainWindow() { return main_window; }

CMorvane_UtilityDlg::CMorvane_UtilityDlg(QWidget* parent, QString port)
    : QDialog(parent),
      tabs_(new PageTabs(this)),
      status_(new QLineEdit(this)),
      save_(new QPushButton(QStringLiteral("Save"), this)),
      load_default_(new QPushButton(QStringLiteral("Load Default"), this)),
      config1_(new CDialogConfigTab1(tabs_)),
      config2_(new CDialogConfigTab2(tabs_)),
      config3_(new CDialogConfigTab3(tabs_)),
      gsensor_(new CDialogConfigTab4(tabs_)),
      battery_(new CDialogConfigTab5(tabs_)),
      poe_(new CDialogConfigTab6(tabs_)),
      system_event_(new CDialogConfigTab7(tabs_)) {
    main_window = this;
    OnInitDialog(port);
}

CMorvane_UtilityDlg::~CMorvane_UtilityDlg() {
    Disconnect();
    if (main_window == this) main_window = nullptr;
}

void CMorvane_UtilityDlg::OnInitDialog(const QString& port) {
    setWindowTitle(kWindowCaption);
    setWindowIcon(QIcon(QStringLiteral(":/morvane-utility.svg")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    const DialogUnits units = DialogUnits::ForFont(font());
    setFixedSize(units.ToPixels(kWindowSize).size());

    tabs_->setObjectName(QStringLiteral("1000"));
    tabs_->setGeometry(units.ToPixels(kTabsPlace));
    status_->setObjectName(QStringLiteral("1001"));
    status_->setAccessibleName(QStringLiteral("Status"));
    status_->setReadOnly(true);
    status_->setGeometry(units.ToPixels(kStatusPlace));
    save_->setObjectName(QStringLiteral("1002"));
    save_->setGeometry(units.ToPixels(kSavePlace));
    load_default_->setObjectName(QStringLiteral("1007"));
    load_default_->setGeometry(units.ToPixels(kLoadDefaultPlace));
    for (QPushButton* button : {save_, load_default_}) button->setAutoDefault(false);
    setTabOrder(tabs_, status_);
    setTabOrder(status_, load_default_);
    setTabOrder(load_default_, save_);
    connect(save_, &QPushButton::clicked, this, &CMorvane_UtilityDlg::OnSave);
    connect(load_default_, &QPushButton::clicked, this, &CMorvane_UtilityDlg::OnLoadDefault);

    // The About box: F1, and the window's context menu.
    auto* about = new QAction(QStringLiteral("&About Morvane_Utility..."), this);
    about->setShortcut(QKeySequence::HelpContents);
    connect(about, &QAction::triggered, this, &CMorvane_UtilityDlg::ShowAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    const std::array<std::pair<QWidget*, QString>, kTabCount> pages{{
        {config1_, QStringLiteral("Config 1")},
        {config2_, QStringLiteral("Config 2")},
        {config3_, QStringLiteral("Config 3")},
        {gsensor_, QStringLiteral("G-Sensor")},
        {battery_, QStringLiteral("Battery")},
        {poe_, QStringLiteral("PoE")},
        {system_event_, QStringLiteral("System Event")},
    }};
    for (int i = 0; i < kTabCount; ++i) tabs_->insertTab(i, pages[static_cast<std::size_t>(i)].first,
                                                         pages[static_cast<std::size_t>(i)].second);
    tabs_->setCurrentIndex(kConfig1);
    connect(tabs_, &PageTabs::currentChanged, this, &CMorvane_UtilityDlg::OnTabChanged);

    int32_t major = 0;
    int32_t minor = 0;
    Get_DLL_Version(&major, &minor);
    const QString dll = QStringLiteral("DLL ver : %1.%2").arg(major).arg(minor);
    SetStatusText(dll);
    const int32_t connected = port.isEmpty() ? Connect() : ConnectPort(port.toLocal8Bit().constData());
    if (connected == RC_SUCCESS) {
        SetStatusText(dll + QStringLiteral(", ") + PcbText() + QStringLiteral(", ") +
                      VersionText("MCU DTP", GetDTPVersion) + QStringLiteral(", ") +
                      VersionText("MCU BL", GetBLVersion));
    } else {
        ShowMessageBox(this, QStringLiteral("Connect to device failed!!!"));
    }
    StartPageLoad(*config1_);
}

void CMorvane_UtilityDlg::SetStatusText(const QString& text) { status_->setText(text); }

QString CMorvane_UtilityDlg::StatusText() const { return status_->text(); }

void CMorvane_UtilityDlg::StartPageLoad(Page& page) {
    if (page.m_bLoaded != 0) return;
    page.m_bLoaded = 1;
    page.m_nLoadStep = 0;
    page.StartTimer(ID_TIMER_LOAD, 0);
}

QWidget& CMorvane_UtilityDlg::PageAt(int tab) const { return *tabs_->widget(tab); }

void CMorvane_UtilityDlg::OnTabChanged(int index) {
    SetStatusText(QString());
    switch (index) {
    case kConfig1:
        StartPageLoad(*config1_);
        break;
    case kConfig2:
        StartPageLoad(*config2_);
        break;
    case kConfig3:
        StartPageLoad(*config3_);
        break;
    case kGSensor:
        StartPageLoad(*gsensor_);
        gsensor_->StartTimer(ID_TIMER_POLL, 400);
        break;
    case kBattery:
        if (battery_->m_bLoaded == 0) {
            battery_->m_bLoaded = 1;
            battery_->m_nLoadStep = 0;
            int32_t status = 0;
            if (ExBat_GetBackupBatteryStatus(&status) == RC_SUCCESS)
                battery_->StartTimer(ID_TIMER_LOAD, 0);
            else
                battery_->SetText(CDialogConfigTab5::kStatusField, QStringLiteral("N/A"));
        }
        break;
    case kPoE:
        StartPageLoad(*poe_);
        break;
    case kSystemEvent:
        break;
    default:
        tabs_->setCurrentIndex(kConfig1);
        StartPageLoad(*config1_);
        break;
    }
}

void CMorvane_UtilityDlg::OnSave() {
    SetStatusText(SetFlashUpdate() == RC_SUCCESS ? QStringLiteral("Update Flash Success.")
                                                 : QStringLiteral("Update Flash Failed!!!"));
}

void CMorvane_UtilityDlg::OnLoadDefault() {
    if (SetLoadDefault() != RC_SUCCESS) {
        ShowMessageBox(this, QStringLiteral("Load default failed!!!"));
        return;
    }
    ShowMessageBox(this, QStringLiteral("Load default success."));
    for (Page* page : std::initializer_list<Page*>{config1_, config2_, config3_}) page->m_bLoaded = 0;
    if (Page* page = LoadedPage(tabs_->currentIndex())) StartPageLoad(*page);
}

// The pages that "Load Default" reloads, by tab.
Page* CMorvane_UtilityDlg::LoadedPage(int tab) const {
    switch (tab) {
    case kConfig1:
        return config1_;
    case kConfig2:
        return config2_;
    case kConfig3:
        return config3_;
    default:
        return nullptr;
    }
}

void CMorvane_UtilityDlg::ShowAbout() {
    AboutBox about(this);
    about.exec();
}

void CMorvane_UtilityDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        emit Shown();
    }
}

void CMorvane_UtilityDlg::keyPressEvent(QKeyEvent* event) {
    // Enter in a field must not act on a button; Escape closes the window as Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace morvane::utility

// The main window: seven pages on a tab control, the status line, "Save" and
// "Load Default", the start-up sequence that connects to the board, and the shell's
// side of the page refresh protocol. Disconnects when it is destroyed.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

class QLineEdit;
class QPushButton;

namespace morvane::utility {

class Page;
class PageTabs;
class CDialogConfigTab1;
class CDialogConfigTab2;
class CDialogConfigTab3;
class CDialogConfigTab4;
class CDialogConfigTab5;
class CDialogConfigTab6;
class CDialogConfigTab7;

inline const QString kWindowCaption = QStringLiteral("Morvane Utility x64");

class CMorvane_UtilityDlg : public QDialog {
    Q_OBJECT
public:
    enum Tab { kConfig1, kConfig2, kConfig3, kGSensor, kBattery, kPoE, kSystemEvent, kTabCount };

    // Connects to `port`, or with an empty name to the library's default choice.
    explicit CMorvane_UtilityDlg(QWidget* parent = nullptr, QString port = {});
    ~CMorvane_UtilityDlg() override;

    // The application's main window, or null.
    static CMorvane_UtilityDlg* MainWindow();

    void SetStatusText(const QString& text);
    QString StatusText() const;
    // Starts a page's staged load unless it has already been started.
    void StartPageLoad(Page& page);

    PageTabs& Tabs() const { return *tabs_; }
    QWidget& PageAt(int tab) const;
    CDialogConfigTab1& Config1() const { return *config1_; }
    CDialogConfigTab2& Config2() const { return *config2_; }
    CDialogConfigTab3& Config3() const { return *config3_; }
    CDialogConfigTab4& GSensor() const { return *gsensor_; }
    CDialogConfigTab5& Battery() const { return *battery_; }
    CDialogConfigTab6& PoE() const { return *poe_; }
    CDialogConfigTab7& SystemEvent() const { return *system_event_; }

    void ShowAbout();

signals:
    // The window has been shown for the first time.
    void Shown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog(const QString& port);
    void OnTabChanged(int index);
    void OnSave();
    void OnLoadDefault();
    Page* LoadedPage(int tab) const;

    PageTabs* tabs_;
    QLineEdit* status_;
    QPushButton* save_;
    QPushButton* load_default_;
    CDialogConfigTab1* config1_;
    CDialogConfigTab2* config2_;
    CDialogConfigTab3* config3_;
    CDialogConfigTab4* gsensor_;
    CDialogConfigTab5* battery_;
    CDialogConfigTab6* poe_;
    CDialogConfigTab7* system_event_;
    bool shown_ = false;
};

}  // namespace morvane::utility

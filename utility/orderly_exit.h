// Every way out of the program ends it within a second and releases the port. The
// window's close and Escape end the event loop; so do SIGTERM and SIGINT, carried from
// the signal handler to the event loop through a pipe and handled there as a quit that
// no window can refuse (it ends a message box's loop too). What runs after the loop
// releases waiting event threads and disconnects. A program that Qt ends through exit()
// instead (its display went away) gets the same release from an exit handler.
#pragma once

#include <QObject>
#include <array>

class QSocketNotifier;

namespace morvane::utility {

// While it exists, SIGTERM and SIGINT end the application's event loops.
class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    QuitOnSignals();
    ~QuitOnSignals() override;  // the signals' default actions again

private:
    std::array<int, 2> pipe_{-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

// Makes exit() release waiting event threads and close every board thread (which
// disconnects) before static objects and the library go away. Once per program.
void ReleaseAtExit();

}  // namespace morvane::utility

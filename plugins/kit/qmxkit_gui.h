// The kit's window gate. A plug-in may be called by a console host (no
// QApplication at all), by a host's worker thread, or on a GUI host's
// user-interface thread; only the last may create or touch a widget.
// Plug-in windows are therefore created on first display through the gate,
// and every message box goes through it too. The answer texts never depend
// on whether a window was shown.
#ifndef QMXKIT_GUI_H
#define QMXKIT_GUI_H

#include "qmxkit.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

namespace qmxkit {

// True only when a QApplication exists and this is its thread.
bool gui_thread();

// Windows-1252 bytes to a QString (0x80 to 0x9F included: 0x80 is the euro).
QString from_cp1252(std::string_view text);

enum class BoxIcon { none, information, error };

// A modal message box with an OK button, through the gate; false when the
// calling thread may not show one (nothing is shown then).
bool message_box(std::string_view title, std::string_view text, BoxIcon icon = BoxIcon::none);

// Queues fn on the QApplication's thread; dropped without a QApplication.
void post_to_gui(std::function<void()> fn);

// Shows a window that a plug-in keeps (and raises it) without a modal loop
// of its own; false when this thread may not. A host's modal dialog, such as
// the verifier's Setup from which the operator opens a plug-in's settings or
// tests a plug-in, takes input from every window that is not its own: a
// window shown while one is open is made application modal for that
// showing, so the operator can work in it and the dialog waits until it is
// closed; the windows it opened itself close with it. Shown with no modal
// window open, it is an ordinary window again.
bool show_window(QWidget *window);

// The window of a plug-in that keeps one for the life of the process. The
// window type needs a default constructor and apply(const View &). The view
// is kept here (any thread may set it), so a window created later shows the
// last call's content, and an existing window is refreshed on its own thread.
template <class Window, class View>
class WindowSlot {
public:
    void set_view(View view)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            view_ = std::move(view);
        }
        if (gui_thread())
            refresh();
        else
            post_to_gui([this] { refresh(); });
    }

    // Shows the window, creating it first; false when this thread may not.
    bool show()
    {
        if (!gui_thread())
            return false;
        if (!window_)
            window_ = new Window();
        refresh();
        return show_window(window_);
    }

private:
    void refresh()
    {
        if (!window_)
            return;
        View view;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            view = view_;
        }
        window_->apply(view);
    }

    std::mutex mutex_;
    View view_{};
    // The host may delete top-level windows (at its exit); the slot then
    // creates a new one on the next display.
    QPointer<Window> window_;
};

// The entry of a plug-in that keeps a window: a symbol of its own symbology
// is checked (check returns the window's view and the answer) and shown in
// the window; any call with display opens the window, showing the last
// check. Other symbols are not applicable.
template <class Window, class View, class Check>
int window_entry(WindowSlot<Window, View> &window, int own_symbology, int symbology, const unsigned char *data,
                 unsigned char *description, unsigned char *output, int display, Check &&check) noexcept
{
    return classic_entry(description, output, [&]() -> Answer {
        Answer answer;
        if (low_byte(symbology) == own_symbology) {
            std::pair<View, Answer> checked = check(text_view(data));
            window.set_view(std::move(checked.first));
            answer = std::move(checked.second);
        }
        if (low_byte(display) != 0)
            window.show();
        return answer;
    });
}

// The parts of a plug-in window: a sunken text panel and a status light,
// each named as the plug-in names it.
QLabel *text_panel(QWidget *parent, const char *name);
QLabel *status_light(QWidget *parent, const char *name, int width, int height);
void set_light(QLabel *light, LightColour colour);

} // namespace qmxkit

#endif

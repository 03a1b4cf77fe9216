// The main window's commands as the operator reaches them: the menu bar,
// the tool bars, the short cuts, the small handlers that only show windows
// or toggle controls, the enabling of every command, and the places of the
// windows.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QThread>
#include <QToolBar>

#include "AboutDlg.h"
#include "IniFiles.h"
#include "TextFormat.h"
#include "commandform.h"
#include "helprouting.h"
#include "printing.h"
#include "scancommands.h"
#include "scanroad.h"
#include "scansession.h"
#include "settings.h"
#include "splash.h"

namespace {

// The tool tip is the part of the hint before its first '|', or, for a hint without one, the
// caption with its '&' markers removed: "Load|Load scan data from disk" gives "Load", and Copy's
// empty hint gives "Copy".
QString ShortHint(const TCommandSpec &spec)
{
    return spec.Hint.contains(u'|') ? spec.Hint.section(u'|', 0, 0) : QString(spec.Caption).remove(u'&');
}

} // namespace

// Makes one QAction for each row of the command table and files it in actions_ under the command's
// number, which is what Action(id) later reads. ConnectCommands, CreateMenus, CreateToolBar and
// UpdateCommands all rely on this having run first.
void TCommandForm::CreateCommands()
{
    // The five reader commands reuse the actions that CreateReaderActions made, so the handlers
    // connected there stay connected, while the table row overwrites their text, keys and hints. A
    // pointer that is still null matches nothing, and a new action is made in its place.
    const std::pair<TCommand, QAction *> made[] = {
        {TCommand::Calibrate, ActCalibrate},     {TCommand::ReaderInfo, ActReaderInfo},
        {TCommand::GetScan, ActGetScan},         {TCommand::ResetReader, ActResetReader},
        {TCommand::NextReader, ActNextReader},
    };
    for (const TCommandSpec &spec : CommandTable()) {
        QAction *action = nullptr;
        for (const auto &[id, existing] : made)
            if (id == spec.Id)
                action = existing;
        if (!action) {
            action = new QAction(this);
            // Added to the window so the short cut works even for rows with no menu and no tool
            // bar, such as Average More or Next Reader.
            addAction(action);
        }
        action->setText(spec.Caption);
        action->setShortcuts(spec.Keys);
        action->setCheckable(spec.Checkable);
        action->setStatusTip(spec.Hint);
        action->setToolTip(ShortHint(spec));
        action->setObjectName(QStringLiteral("Act%1").arg(static_cast<int>(spec.Id)));
        actions_[static_cast<size_t>(spec.Id)] = action;
    }

    // Keys for testing the program: Shift+Alt with a function key, each one
    // consumed whatever it does.
    for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key) {
        // Twelve actions, Shift+Alt+F1 to F12. DebugKey acts on some of them and ignores the rest,
        // but every one still takes its key.
        auto *debug = new QAction(this);
        debug->setShortcut(QKeySequence(QKeyCombination(Qt::SHIFT | Qt::ALT, static_cast<Qt::Key>(key))));
        addAction(debug);
        connect(debug, &QAction::triggered, this, [this, key] { DebugKey(key); });
    }
}

// Connects the handlers this window owns, and must follow CreateCommands because each Action(id)
// here reads actions_. Commands whose work another part brings, such as Load and Save, get their
// handlers from SetCommandHandler instead.
void TCommandForm::ConnectCommands()
{
    auto on = [this](TCommand id, auto handler) { connect(Action(id), &QAction::triggered, this, handler); };
    on(TCommand::PrinterSetup, [this] { PrinterSetup(this); });
    on(TCommand::Print, [this] { PrintCommand(services_, ActPrint); });
    on(TCommand::Exit, [this] { close(); });
    on(TCommand::Copy, [this] {
        if (services_.Summary)
            QGuiApplication::clipboard()->setText(services_.Summary->CopyText());
    });
    on(TCommand::Delete, [this] { DeleteScan(); });
    on(TCommand::Clear, [this] { ClearCommand(); });
    // QSpinBox clamps setValue to its range, so Previous at the first scan and Next at the last
    // change nothing; the spin box's own value change does the rest.
    on(TCommand::PreviousScan, [this] { EThisScan->setValue(EThisScan->value() - 1); });
    on(TCommand::NextScan, [this] { EThisScan->setValue(EThisScan->value() + 1); });
    on(TCommand::AverageMore, [this] { EAverageOver->setValue(EAverageOver->value() + 1); });
    on(TCommand::AverageFewer, [this] { EAverageOver->setValue(EAverageOver->value() - 1); });
    on(TCommand::Command, [this] { ShowView(this); });
    on(TCommand::Summary, [this] { ShowView(services_.Windows.Summary); });
    on(TCommand::Details, [this] { ShowView(services_.Windows.Details); });
    on(TCommand::Profile, [this] { ShowView(services_.Windows.Profile); });
    on(TCommand::PassFail, [this] { ShowView(services_.Windows.PassFail); });
    on(TCommand::Structure, [this] { ShowView(services_.Windows.Structure); });
    on(TCommand::Dimensional, [this] { ShowView(services_.Windows.Dimensional); });
    on(TCommand::Traditional, [this] { ShowView(services_.Windows.Traditional); });
    on(TCommand::SavePositions, [this] { SaveWindowPositions(QStringLiteral("Windows")); });
    on(TCommand::CloseAll, [this] { CloseAllViews(); });
    on(TCommand::SetUp, [this] { SetUp(); });
    on(TCommand::StaticReflectance, [this] {
        // The flag flips first so that ShowStaticReflectance draws the new state.
        session_.StaticReflectanceOn = !session_.StaticReflectanceOn;
        ShowStaticReflectance();
    });
    on(TCommand::HelpContents, [] {
        // RouteHelpCommand may change callHelp through the reference; its value afterwards is not
        // read here.
        bool callHelp = true;
        if (ApplicationHelp())
            ApplicationHelp()->RouteHelpCommand(HELP_CONTENTS, QString(), callHelp);
    });
    on(TCommand::HelpSearch, [] {
        bool callHelp = true;
        if (ApplicationHelp())
            ApplicationHelp()->RouteHelpCommand(HELP_FINDER, QString(), callHelp);
    });
    on(TCommand::About, [this] { ShowAboutBox(); });

    // The button's state shows and hides the continuous-scan window and is
    // the setting; the menu item acts as the button.
    connect(ActContScan, &QAction::toggled, this, [this](bool down) {
        // The window shows only while the button is down and the reader allows continuous
        // scanning. Releasing the button also stops a continuous scan that is running.
        session_.ChooseContScan(down);
        if (services_.Windows.ContinuousScan)
            services_.Windows.ContinuousScan->setVisible(down && session_.ContScanButtonEnabled);
        if (!down)
            StopContinuousScan();
    });
    // The menu item only sets the button, and the button's toggled handler above does the work;
    // UpdateCommands copies the button's state back to the item.
    connect(Action(TCommand::ContScanMode), &QAction::triggered, this,
            [this](bool checked) { ActContScan->setChecked(checked); });
}

// Each call adds one more connection to the action. It also marks the command's function available
// and recomputes the enabling at once, so the command is no longer held disabled.
void TCommandForm::SetCommandHandler(TCommand id, const std::function<void()> &handler)
{
    connect(Action(id), &QAction::triggered, this, [handler] { handler(); });
    SetCommandFunctionAvailable(id, true);
    UpdateCommands();
}

// Adds the rows marked for this bar, in table order. These are the same action objects the menus
// hold, so enabled and checked states stay in step in both places.
QToolBar *TCommandForm::CreateToolBar(const QString &caption, const QString &name, TToolBar bar)
{
    QToolBar *toolBar = addToolBar(caption);
    toolBar->setObjectName(name);
    for (const TCommandSpec &spec : CommandTable())
        if (spec.ToolBar == bar)
            toolBar->addAction(Action(spec.Id));
    return toolBar;
}

// Each menu takes its rows in table order and recomputes the enabling on aboutToShow, so a
// command's state is current when the operator opens the menu.
void TCommandForm::CreateMenus()
{
    QMenuBar *bar = menuBar();
    auto menu = [this, bar](const QString &title, TMenu which) {
        QMenu *m = bar->addMenu(title);
        for (const TCommandSpec &spec : CommandTable())
            if (spec.Menu == which)
                m->addAction(Action(spec.Id));
        connect(m, &QMenu::aboutToShow, this, &TCommandForm::UpdateCommands);
        return m;
    };
    menu(QStringLiteral("&File"), TMenu::File)->setObjectName(QStringLiteral("MFile"));
    QMenu *edit = menu(QStringLiteral("&Edit"), TMenu::Edit);
    edit->setObjectName(QStringLiteral("MEdit"));
    QMenu *view = menu(QStringLiteral("&View"), TMenu::View);
    view->setObjectName(QStringLiteral("MView"));
    menu(QStringLiteral("&Options"), TMenu::Options)->setObjectName(QStringLiteral("MOptions"));
    menu(QStringLiteral("&Help"), TMenu::Help)->setObjectName(QStringLiteral("MHelp"));

    // The view items are ticked while their window is on screen.
    for (TCommand id : {TCommand::Summary, TCommand::Details, TCommand::Profile, TCommand::PassFail,
                        TCommand::Structure, TCommand::Dimensional, TCommand::Traditional})
        Action(id)->setCheckable(true);
    // Runs on each opening. A window that is minimised, hidden or was never made leaves its item
    // unticked.
    connect(view, &QMenu::aboutToShow, this, [this] {
        const std::pair<TCommand, const QWidget *> views[] = {
            {TCommand::Summary, services_.Windows.Summary},
            {TCommand::Details, services_.Windows.Details},
            {TCommand::Profile, services_.Windows.Profile},
            {TCommand::PassFail, services_.Windows.PassFail},
            {TCommand::Structure, services_.Windows.Structure},
            {TCommand::Dimensional, services_.Windows.Dimensional},
            {TCommand::Traditional, services_.Windows.Traditional},
        };
        for (const auto &[id, window] : views)
            Action(id)->setChecked(window && window->isVisible() && !window->isMinimized());
    });
    // Copy names the chosen result tab it copies.
    connect(edit, &QMenu::aboutToShow, this, [this] {
        // This slot is connected after the menu's UpdateCommands slot, so it runs second and
        // Copy's enabled state is already fresh. Copy is enabled only when CopyTextAvailable held,
        // and that needs services_.Summary, so Summary is not null on the next line.
        QString caption = CommandSpec(TCommand::Copy).Caption;
        if (Action(TCommand::Copy)->isEnabled())
            caption += u' ' + services_.Summary->CopyCaption();
        Action(TCommand::Copy)->setText(caption);
    });
}

TCommandState TCommandForm::CommandState() const
{
    // A snapshot of the facts CommandEnabling decides from. HasScans is false both when there is
    // no store and when the store holds no scans.
    TCommandState state;
    const polyscan *store = tessera_data();
    state.HasScans = store && store->count > 0;
    state.Calibrating = services_.Calibrating();
    state.ContinuousRun = services_.ContinuousRunning();
    state.CodeComplete = session_.CodeComplete();
    state.EmailConfigured = services_.Setup && services_.Setup->EmailAvailable();
    state.CsvFileNamed = services_.Setup && !services_.Settings().AutoSaveFile.isEmpty();
    state.ReaderAvailable = ReaderInfoAvailable();
    state.FastReader = session_.ContScanButtonEnabled;
    state.BatchMode = BatchModeOn;
    state.CopyTextAvailable = services_.Summary && services_.Summary->CopyAvailable();
    return state;
}

void TCommandForm::UpdateCommands()
{
    // Before CreateCommands has made the actions there is nothing to update, so the call returns
    // here.
    if (!Action(TCommand::Load))
        return;
    const TCommandEnabling enabling = CommandEnabling(CommandState());
    for (int i = 0; i < kCommandCount; ++i) {
        const auto id = static_cast<TCommand>(i);
        QAction *action = Action(id);
        // Enabling and visibility are applied to every command on every call, so a rule that is
        // lifted in CommandEnabling takes effect on the next call.
        action->setEnabled(enabling.enabled(id));
        action->setVisible(enabling.visible(id));
    }
    // The Continuous Scan Mode item mirrors the tool bar button. Its signals are blocked while it
    // is set, so the copy does not feed back into any handler.
    const QSignalBlocker block(Action(TCommand::ContScanMode));
    Action(TCommand::ContScanMode)->setChecked(ActContScan->isChecked());
}

// A minimised window is restored before it is shown, raised and activated. NoteFront records it at
// the head of the front order that the saved z-order comes from.
void TCommandForm::ShowView(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    NoteFront(window);
}

void TCommandForm::CloseAllViews()
{
    const TVerifierWindows &windows = services_.Windows;
    for (QWidget *window : {windows.Summary, windows.Details, windows.Profile, windows.PassFail, windows.Dimensional})
        if (window)
            window->close();
}

// True without asking when nothing is unsaved; otherwise the operator's answer decides.
bool TCommandForm::UnsavedScansMayGo()
{
    return !session_.ScansUnsaved()
           || ScanPrompter().Question(QStringLiteral("The scans have not been saved. Clear all scans?"));
}

// False means the operator kept the scans, and Calibrate stops on that result.
bool TCommandForm::ClearCommand()
{
    // Scans that were neither loaded nor saved are lost by Clear: one key
    // must not throw them away.
    if (!UnsavedScansMayGo())
        return false;
    ClearScans();
    return true;
}

void TCommandForm::SetUp()
{
    if (!services_.Setup)
        return;
    // The views are refreshed only when EditSettings reports a change. The enabling is always
    // recomputed, because the e-mail and CSV file states come from the settings.
    if (services_.Setup->EditSettings())
        RefreshViews();
    UpdateCommands();
}

void TCommandForm::ShowAboutBox()
{
    TAboutBoxDlg about(this);
    about.ProductName = QStringLiteral("Qelvar Linear Verifier");
    about.Comments = QStringLiteral("www.qelvar.example");
    // The hidden event plays the splash window once.
    about.OnEasterEgg = [this] {
        TSplashScreen splash;
        splash.show();
        splash.StartSplashAnimation(true);
        splash.StartupFinished();
        // Pumps events, for at most 50 ms per pass with a 10 ms pause between passes, until the
        // splash hides itself or the main window starts closing; the About box waits for the
        // splash meanwhile.
        while (splash.isVisible() && !closing_) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
        splash.close();
    };
    about.Execute(this);
}

void TCommandForm::DebugKey(int key)
{
    switch (key) {
    case Qt::Key_F1: ShowView(services_.Windows.TextFile); break;
    case Qt::Key_F2:
        QMessageBox::question(this, QStringLiteral("Test Dialog"), QStringLiteral("Test Dialog"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel |
                                  QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore |
                                  QMessageBox::YesToAll | QMessageBox::NoToAll | QMessageBox::Help);
        break;
    case Qt::Key_F3: ShowView(services_.Windows.ScanCsv); break;
    case Qt::Key_F4:
        showMinimized();
        break;
    case Qt::Key_F7: ShowView(services_.Windows.Print); break;
    case Qt::Key_F9:
        ShowMessage(Format(QStringLiteral("Screen.FormCount = %d"),
                           {static_cast<int>(QApplication::topLevelWidgets().size())}));
        break;
    case Qt::Key_F10: ToggleDebugPanel(); break;
    default:
        break;
    }
}

void TCommandForm::ToggleDebugPanel()
{
    // The tool bars keep their room: the window grows by the panel's height.
    const bool show = PDebug->isHidden();
    // The height is measured before the panel changes visibility, and activating the layout
    // applies the change before the resize. A window 500 high with a 40-high panel becomes 540
    // when the panel shows and returns to 500 when it hides.
    const int height = PDebug->sizeHint().height();
    const int before = this->height();
    PDebug->setVisible(show);
    layout()->activate();
    resize(width(), before + (show ? height : -height));
}

// ---- window layout ----

QSize TCommandForm::ScreenSize() const
{
    // An injected source wins over the real screen.
    if (ScreenSizeSource)
        return ScreenSizeSource();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // 1024 by 768 when Qt reports no primary screen.
    return screen ? screen->size() : QSize(1024, 768);
}

// A fixed order: index 0 is this window, and the rest line up with kLayoutPrefixes, so window i is
// read and written under prefix i. Windows that were never made appear as null entries, and
// callers skip them.
QList<QWidget *> TCommandForm::LayoutWindows() const
{
    const TVerifierWindows &windows = services_.Windows;
    return {const_cast<TCommandForm *>(this),
            windows.Profile,
            windows.Details,
            windows.Summary,
            windows.PassFail,
            windows.Dimensional,
            windows.Traditional,
            windows.Structure,
            windows.ContinuousScan};
}

void TCommandForm::NoteFront(QWidget *window)
{
    // Removing first keeps each window in the list once, with the latest at the head.
    frontOrder_.removeAll(window);
    frontOrder_.prepend(window);
}

// The result is 1-based, and both a null window and a window in neither list get 0. With a front
// order of Summary and then this window, Summary gets 1, this window 2, and Profile, the first of
// the rest in layout order, gets 3.
int TCommandForm::FormZOrder(const QWidget *window) const
{
    if (!window)
        return 0;
    // The windows brought to the front, latest first, then the others in
    // the layout's order.
    QList<const QWidget *> order(frontOrder_.cbegin(), frontOrder_.cend());
    for (const QWidget *other : LayoutWindows())
        if (other && !order.contains(other))
            order << other;
    return static_cast<int>(order.indexOf(window)) + 1;
}

namespace {

TWindowPlace PlaceOf(const QWidget *window, int zOrder)
{
    TWindowPlace place;
    // For a maximised or minimised window the normal geometry is stored, so a restore brings it
    // back at its normal size; otherwise the current position and size are stored.
    const QRect normal = window->isMaximized() || window->isMinimized() ? window->normalGeometry() : QRect();
    place.Bounds = normal.isValid() ? normal : QRect(window->pos(), window->size());
    place.State = window->isMinimized() ? psMinimised : window->isMaximized() ? psMaximised : psNormal;
    place.Visible = window->isVisible();
    place.ZOrder = zOrder;
    return place;
}

void Apply(QWidget *window, const TWindowPlace &place)
{
    window->move(place.Bounds.topLeft());
    window->resize(place.Bounds.size());
    window->setWindowState(place.State == psMinimised   ? Qt::WindowMinimized
                           : place.State == psMaximised ? Qt::WindowMaximized
                                                        : Qt::WindowNoState);
}

} // namespace

// Reads the layout section that LayoutSection picks for this screen size. It places this window
// first, then the result windows, then shows them in their stored order.
void TCommandForm::RestoreWindowPositions()
{
    const QSize screen = ScreenSize();
    const TIniFile ini(services_.Settings().UserIniPath);
    const QString section = LayoutSection(ini, screen);

    // The main window: at the top left, as high as its bars and 640 wide,
    // or as wide as its widest tool bar: the bars carry captions, and Get
    // Scan must not hide behind a bar's overflow button.
    ensurePolished();
    if (layout())
        layout()->activate();
    int barsWidth = 0;
    for (const QToolBar *bar : findChildren<QToolBar *>())
        barsWidth = std::max(barsWidth, bar->sizeHint().width());
    TWindowPlace main;
    // The width is the widest tool bar plus 16, at least 640 and at most the screen width when
    // that is wider. Bars 800 wide on a 1920-wide screen give 816, bars 500 wide give 640, and a
    // 600-wide screen also gives 640. The height is the larger of the minimum size hint and the
    // size hint.
    main.Bounds = QRect(0, 0, std::clamp(barsWidth + 16, 640, std::max(640, screen.width())),
                        std::max(minimumSizeHint().height(), sizeHint().height()));
    main.Visible = true;
    main.ZOrder = 1;
    // A stored "Command" place replaces this default.
    const TWindowPlace own = ReadWindowPlace(ini, section, QStringLiteral("Command"), main, screen);
    // The state is cleared first so an earlier maximised or minimised state does not override the
    // stored bounds.
    setWindowState(Qt::WindowNoState);
    move(own.Bounds.topLeft());
    // Never smaller than the window's minimum size.
    resize(own.Bounds.size().expandedTo(minimumSize()));
    show();

    // The shown main window's position, with its frame size, is what DefaultResultPlaces arranges
    // the result windows around.
    const QRect frame(pos(), frameGeometry().size());
    const QList<QWidget *> windows = LayoutWindows();
    auto current = [](const QWidget *window) {
        TWindowPlace place;
        if (window)
            place = PlaceOf(window, 0);
        return place;
    };
    // Indexes 6, 7 and 8 of LayoutWindows are Traditional, Structure and ContinuousScan, whose
    // current places are passed in; defaults[i - 1] is the default for window i.
    const QList<TWindowPlace> defaults =
        DefaultResultPlaces(frame, screen, current(windows[6]), current(windows[7]), current(windows[8]));
    QList<TWindowPlace> places;
    // Starts at 1 because this window was placed above. A place is read for every window,
    // including windows that were never made, so places lines up with ShowOrder's indexes.
    for (int i = 1; i < kLayoutWindows; ++i) {
        places << ReadWindowPlace(ini, section, QString::fromLatin1(kLayoutPrefixes[i]), defaults[i - 1], screen);
        if (windows[i])
            Apply(windows[i], places.last());
    }
    // The front order is rebuilt with this window first, then each window in ShowOrder's order, so
    // the last one shown ends up at the head.
    frontOrder_.clear();
    NoteFront(this);
    for (const int index : ShowOrder(places)) {
        // ShowOrder's indexes count into places, which starts at window 1, hence the offset.
        QWidget *window = windows[index + 1];
        if (!window)
            continue;
        window->show();
        window->raise();
        NoteFront(window);
    }
}

// Writes the screen size into the section so that a later start can match it. Every window that
// exists is written, hidden ones too, with its visibility and its 1-based z-order.
void TCommandForm::SaveWindowPositions(const QString &section)
{
    TIniFile ini(services_.Settings().UserIniPath);
    WriteScreenSize(ini, section, ScreenSize());
    const QList<QWidget *> windows = LayoutWindows();
    for (int i = 0; i < kLayoutWindows; ++i)
        if (windows[i])
            WriteWindowPlace(ini, section, QString::fromLatin1(kLayoutPrefixes[i]),
                             PlaceOf(windows[i], FormZOrder(windows[i])));
}

/*
 * Hosts the mailbench documents as MDI sub-windows, each holding a MailForm. It maps the numbers
 * in Command to QActions kept in m_actions. createActions must run before createMenus and
 * createToolBar, which look actions up by number. Mail and option commands are forwarded to the
 * active form by addFormCommand and refused while the library thread is busy. Documents have no
 * content: opening or saving only names a window after a path, which is kept in a dynamic property
 * and added to the SettingsStore's recent-files list. updateMenus shows the full menu bar only
 * while at least one document exists; it runs when a window is activated, added, or (queued)
 * destroyed.
 */
#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>

#include "about_dialog.h"
#include "bench_icons.h"
#include "display_bridge.h"
#include "library_thread.h"
#include "mail_form.h"
#include "mail_settings.h"
#include "progress_dialog.h"
#include "prompts.h"

namespace {

// Command numbers of the framework's own commands.
enum Command : int {
  // Each value becomes its action's data and its object name "command<N>", so kNew gives
  // "command57600". Zero is never a command, which lets the toolbar table use 0 to mark a
  // separator.
  kNew = 57600, kOpen = 57601, kClose = 57602, kSave = 57603, kSaveAs = 57604,
  kPrint = 57607, kPrintPreview = 57609, kPrintSetup = 57606, kExit = 57665,
  kRecentFile = 57616, kUndo = 57643, kCut = 57635, kCopy = 57634, kPaste = 57637,
  kToolbar = 59392, kStatusBar = 59393, kNewWindow = 57648, kCascade = 57650,
  kTile = 57651, kArrangeIcons = 57649, kAbout = 57664,
  kAttachFile = 32783, kSetup = 32773, kSend = 32772, kSendMail = 32775,
  kMailBoxStatus = 32776, kListMail = 32777, kRetrieveMail = 32778, kDeleteMail = 32781,
  kOpenMailFile = 32782, kRetrieveToFile = 32784, kQuickScanMail = 32788,
  kLastMailRead = 32780, kGetPartHeaders = 32790, kTraceOn = 32786, kTraceOff = 32787,
  kDefaultTimeOut = 32791, kProgressBarOn = 32793, kProgressBarOff = 32794, kSetTempDir = 32795,
};

// The number of recent-file slots created in createActions; updateRecentFiles never shows more
// entries than this, however many the store returns.
constexpr int kRecentFiles = 4;
// A dynamic property on each QMdiSubWindow that holds its file path. An empty path marks a
// document never saved, which turns Save into Save As.
const char kPathProperty[] = "documentPath";

}  // namespace

MainWindow::MainWindow(const SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent),
      m_settings(settings),
      m_printer(std::make_unique<QPrinter>()),
      m_progress(std::make_unique<ProgressDialog>()),
      m_bridge(std::make_unique<DisplayBridge>(*m_progress)) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("mailbench"));
  setWindowIcon(ApplicationIcon());
  m_area = new QMdiArea(this);
  m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_area);
  connect(m_area, &QMdiArea::subWindowActivated, this, &MainWindow::updateMenus);

  createActions();
  createMenus();
  createToolBar();
  createStatusBar();
  // These two need the actions and menus made above, so they run last.
  updateRecentFiles();
  updateMenus();
  resize(900, 680);
}

MainWindow::~MainWindow() {
  // The forms go before the display bridge and the dialog it points to,
  // without asking: the questions were asked when the window closed.
  delete m_area;
}

// Quitting asks about each typed, unsent message; one No keeps the program.
void MainWindow::closeEvent(QCloseEvent* event) {
  // While a library call is running, the close is refused outright, before any document is asked.
  if (LibraryThreadBusy()) {
    event->ignore();
    return;
  }
  // Each sub-window gets its own close event, and a form may refuse. If any window remains, the
  // quit is cancelled, though the windows already closed stay closed.
  m_area->closeAllSubWindows();
  if (!m_area->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

QAction* MainWindow::addAction(int command, const QString& text, const QList<QKeySequence>& keys) {
  auto* action = new QAction(text, this);
  action->setObjectName(QStringLiteral("command%1").arg(command));
  action->setData(command);
  if (!keys.isEmpty()) action->setShortcuts(keys);
  // A repeated number would replace the earlier action in the map, while the old QAction stays a
  // child of the window.
  m_actions.insert(command, action);
  return action;
}

void MainWindow::addFormCommand(int command, const QString& text, void (MailForm::*slot)()) {
  QAction* action = addAction(command, text);
  connect(action, &QAction::triggered, this, [this, slot] {
    // One command at a time: while one waits for the library, the window
    // still paints and takes input, but starts nothing new.
    if (LibraryThreadBusy()) return;
    // The member pointer is called on whichever form activeForm returns at trigger time. With no
    // form, nothing happens.
    if (MailForm* form = activeForm()) (form->*slot)();
  });
}

void MainWindow::editCommand(const char* slot) {
  if (MailForm* form = activeForm()) {
    // The slot is invoked by name on the focused editor. With no focused editor, or an editor
    // without such a slot, the command does nothing.
    if (QWidget* editor = form->focusedEditor()) QMetaObject::invokeMethod(editor, slot);
  }
}

void MainWindow::createActions() {
  using QKS = QKeySequence;
  connect(addAction(kNew, QStringLiteral("&New\tCtrl+N"), {QKS(Qt::CTRL | Qt::Key_N)}),
          &QAction::triggered, this, &MainWindow::newDocument);
  connect(addAction(kOpen, QStringLiteral("&Open...\tCtrl+O"), {QKS(Qt::CTRL | Qt::Key_O)}),
          &QAction::triggered, this, &MainWindow::openDocument);
  connect(addAction(kClose, QStringLiteral("&Close"),
                    {QKS(Qt::CTRL | Qt::Key_F4), QKS(Qt::CTRL | Qt::Key_W)}),
          &QAction::triggered, this, &MainWindow::closeDocument);
  connect(addAction(kSave, QStringLiteral("&Save\tCtrl+S"), {QKS(Qt::CTRL | Qt::Key_S)}),
          &QAction::triggered, this, &MainWindow::saveDocument);
  connect(addAction(kSaveAs, QStringLiteral("Save &As...")), &QAction::triggered, this,
          &MainWindow::saveDocumentAs);
  connect(addAction(kPrint, QStringLiteral("&Print...\tCtrl+P"), {QKS(Qt::CTRL | Qt::Key_P)}),
          &QAction::triggered, this, &MainWindow::print);
  connect(addAction(kPrintPreview, QStringLiteral("Print Pre&view")), &QAction::triggered, this,
          &MainWindow::printPreview);
  connect(addAction(kPrintSetup, QStringLiteral("P&rint Setup...")), &QAction::triggered, this,
          &MainWindow::printSetup);
  connect(addAction(kExit, QStringLiteral("E&xit")), &QAction::triggered, this, &QWidget::close);
  addAction(kRecentFile, QStringLiteral("Recent File"))->setEnabled(false);

  connect(addAction(kUndo, QStringLiteral("&Undo\tCtrl+Z"),
                    {QKS(Qt::CTRL | Qt::Key_Z), QKS(Qt::ALT | Qt::Key_Backspace)}),
          &QAction::triggered, this, [this] { editCommand("undo"); });
  connect(addAction(kCut, QStringLiteral("Cu&t\tCtrl+X"),
                    {QKS(Qt::CTRL | Qt::Key_X), QKS(Qt::SHIFT | Qt::Key_Delete)}),
          &QAction::triggered, this, [this] { editCommand("cut"); });
  connect(addAction(kCopy, QStringLiteral("&Copy\tCtrl+C"),
                    {QKS(Qt::CTRL | Qt::Key_C), QKS(Qt::CTRL | Qt::Key_Insert)}),
          &QAction::triggered, this, [this] { editCommand("copy"); });
  connect(addAction(kPaste, QStringLiteral("&Paste\tCtrl+V"),
                    {QKS(Qt::CTRL | Qt::Key_V), QKS(Qt::SHIFT | Qt::Key_Insert)}),
          &QAction::triggered, this, [this] { editCommand("paste"); });
  // The edit controls handle these keys themselves while they have the
  // focus; the menu entries only show them.
  for (int command : {kUndo, kCut, kCopy, kPaste}) {
    m_actions.value(command)->setShortcutContext(Qt::WidgetShortcut);
  }

  QAction* toolbar = addAction(kToolbar, QStringLiteral("&Toolbar"));
  toolbar->setCheckable(true);
  // The toggle is connected in createToolBar, once the toolbar exists.
  toolbar->setChecked(true);
  QAction* statusBarAction = addAction(kStatusBar, QStringLiteral("&Status Bar"));
  statusBarAction->setCheckable(true);
  statusBarAction->setChecked(true);
  connect(statusBarAction, &QAction::toggled, this,
          [this](bool on) { statusBar()->setVisible(on); });

  connect(addAction(kNewWindow, QStringLiteral("&New Window")), &QAction::triggered, this,
          &MainWindow::newWindow);
  connect(addAction(kCascade, QStringLiteral("&Cascade")), &QAction::triggered, m_area,
          &QMdiArea::cascadeSubWindows);
  connect(addAction(kTile, QStringLiteral("&Tile")), &QAction::triggered, m_area,
          &QMdiArea::tileSubWindows);
  connect(addAction(kArrangeIcons, QStringLiteral("&Arrange Icons")), &QAction::triggered, this,
          &MainWindow::arrangeIcons);
  connect(addAction(kAbout, QStringLiteral("&About mailbench...")), &QAction::triggered, this,
          &MainWindow::about);

  addFormCommand(kAttachFile, QStringLiteral("Attach File"), &MailForm::attachFile);
  addFormCommand(kSetup, QStringLiteral("S&etup"), &MailForm::mailSetup);
  addFormCommand(kSend, QStringLiteral("&Send"), &MailForm::send);
  addFormCommand(kSendMail, QStringLiteral("Send&Mail"), &MailForm::sendMail);
  addFormCommand(kMailBoxStatus, QStringLiteral("M&ail Box Status"), &MailForm::mailBoxStatus);
  addFormCommand(kListMail, QStringLiteral("&List Mail"), &MailForm::listMail);
  addFormCommand(kRetrieveMail, QStringLiteral("&Retrieve Mail"), &MailForm::retrieveMail);
  addFormCommand(kDeleteMail, QStringLiteral("&Delete Mail"), &MailForm::deleteMail);
  addFormCommand(kOpenMailFile, QStringLiteral("&OpenMailFile"), &MailForm::openMailFile);
  addFormCommand(kRetrieveToFile, QStringLiteral("RetrieveTo&File"), &MailForm::retrieveToFile);
  addFormCommand(kQuickScanMail, QStringLiteral("&QuickScanMail"), &MailForm::quickScanMail);
  addFormCommand(kLastMailRead, QStringLiteral("L&astMailRead"), &MailForm::lastMailRead);
  // No command stands behind it, so it is shown disabled.
  addAction(kGetPartHeaders, QStringLiteral("GetPartHeaders"))->setEnabled(false);
  addFormCommand(kTraceOn, QStringLiteral("Tracce O&n"), &MailForm::traceOn);
  addFormCommand(kTraceOff, QStringLiteral("Trace O&ff"), &MailForm::traceOff);
  addFormCommand(kDefaultTimeOut, QStringLiteral("Default TimeOut"), &MailForm::defaultTimeOut);
  addFormCommand(kProgressBarOn, QStringLiteral("ProgressBarON"), &MailForm::progressBarOn);
  addFormCommand(kProgressBarOff, QStringLiteral("ProgressBarOff"), &MailForm::progressBarOff);
  addFormCommand(kSetTempDir, QStringLiteral("SetTempDir"), &MailForm::setTempDir);

  // F6 and Shift+F6 move between the panes, here the document windows.
  auto* nextPane = new QAction(this);
  // These two actions are added to the main window itself, so their shortcuts work without any
  // menu entry.
  nextPane->setShortcut(QKeySequence(Qt::Key_F6));
  connect(nextPane, &QAction::triggered, m_area, &QMdiArea::activateNextSubWindow);
  auto* previousPane = new QAction(this);
  previousPane->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
  connect(previousPane, &QAction::triggered, m_area, &QMdiArea::activatePreviousSubWindow);
  QWidget::addAction(nextPane);
  QWidget::addAction(previousPane);

  // The slots are made once, hidden, and reused. Each one opens the path in its data, which
  // updateRecentFiles fills.
  for (int i = 0; i < kRecentFiles; ++i) {
    auto* recent = new QAction(this);
    recent->setVisible(false);
    connect(recent, &QAction::triggered, this,
            [this, recent] { openRecent(recent->data().toString()); });
    m_recentActions << recent;
  }
}

void MainWindow::createMenus() {
  m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  // action(command) looks each number up in m_actions, so every command listed here must have been
  // made in createActions.
  for (int command : {kNew, kOpen, kClose, kSave, kSaveAs}) m_fileMenu->addAction(action(command));
  m_fileMenu->addSeparator();
  for (int command : {kPrint, kPrintPreview, kPrintSetup}) m_fileMenu->addAction(action(command));
  m_fileMenu->addSeparator();
  m_fileMenu->addAction(action(kRecentFile));
  m_fileMenu->addActions(m_recentActions);
  m_fileMenu->addSeparator();
  m_fileMenu->addAction(action(kExit));

  m_editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
  m_editMenu->addAction(action(kUndo));
  m_editMenu->addSeparator();
  for (int command : {kCut, kCopy, kPaste}) m_editMenu->addAction(action(command));
  m_editMenu->addSeparator();
  m_editMenu->addAction(action(kAttachFile));

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->addAction(action(kToolbar));
  view->addAction(action(kStatusBar));

  m_mailMenu = menuBar()->addMenu(QStringLiteral("&Mail"));
  m_mailMenu->addAction(action(kSetup));
  m_mailMenu->addSeparator();
  m_mailMenu->addAction(action(kSend));
  m_mailMenu->addAction(action(kSendMail));
  m_mailMenu->addSeparator();
  for (int command : {kMailBoxStatus, kListMail, kRetrieveMail, kQuickScanMail, kDeleteMail,
                      kRetrieveToFile, kLastMailRead}) {
    m_mailMenu->addAction(action(command));
  }
  m_mailMenu->addSeparator();
  m_mailMenu->addAction(action(kOpenMailFile));
  m_mailMenu->addAction(action(kGetPartHeaders));

  m_optionsMenu = menuBar()->addMenu(QStringLiteral("&Options"));
  m_optionsMenu->addAction(action(kTraceOn));
  m_optionsMenu->addAction(action(kTraceOff));
  m_optionsMenu->addSeparator();
  m_optionsMenu->addAction(action(kDefaultTimeOut));
  m_optionsMenu->addAction(action(kProgressBarOn));
  m_optionsMenu->addAction(action(kProgressBarOff));
  m_optionsMenu->addAction(action(kSetTempDir));

  m_windowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
  // The open document windows are listed below the commands, rebuilt each
  // time the menu opens.
  connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);
  // The first call gives the menu its command entries before it is ever opened.
  updateWindowMenu();

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(action(kAbout));
}

void MainWindow::createToolBar() {
  m_toolBar = addToolBar(QStringLiteral("Toolbar"));
  m_toolBar->setObjectName(QStringLiteral("toolBar"));
  const struct {
    int command;
    const char* icon;
    const char* tip;
  } buttons[] = {{kNew, "new", "New"},       {kOpen, "open", "Open"},   {kSave, "save", "Save"},
                 {0, nullptr, nullptr},      {kCut, "cut", "Cut"},      {kCopy, "copy", "Copy"},
                 {kPaste, "paste", "Paste"}, {0, nullptr, nullptr},     {kPrint, "print", "Print"},
                 {kAbout, "about", "About"}};
  // The toolbar reuses the menu actions, so a button and its menu entry share their enabled and
  // visible state.
  for (const auto& button : buttons) {
    if (button.command == 0) {
      m_toolBar->addSeparator();
      continue;
    }
    QAction* tool = action(button.command);
    tool->setIcon(ToolIcon(QString::fromLatin1(button.icon)));
    tool->setIconText(QString::fromLatin1(button.tip));
    tool->setToolTip(QString::fromLatin1(button.tip));
    m_toolBar->addAction(tool);
  }
  // The View entry's check drives the toolbar's visibility. Both start shown, matching
  // setChecked(true) in createActions.
  connect(action(kToolbar), &QAction::toggled, m_toolBar, &QToolBar::setVisible);
}

void MainWindow::createStatusBar() {
  statusBar()->showMessage(QStringLiteral("Ready"));
  // The key state indicators; Qt cannot read the lock keys' state on every
  // platform, so they stay shown dimmed as when the keys are off.
  for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
    auto* label = new QLabel(QString::fromLatin1(indicator), this);
    label->setObjectName(QStringLiteral("indicator%1").arg(QString::fromLatin1(indicator)));
    label->setEnabled(false);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addPermanentWidget(label);
  }
}

MailForm* MainWindow::activeForm() const {
  QMdiSubWindow* window = m_area->activeSubWindow();
  // When the area reports no active sub-window, the last one in the list is used, so commands
  // still reach a form. With no windows at all the result is null.
  if (window == nullptr && !m_area->subWindowList().isEmpty()) {
    window = m_area->subWindowList().constLast();
  }
  // A sub-window whose widget is not a MailForm gives null.
  return window != nullptr ? qobject_cast<MailForm*>(window->widget()) : nullptr;
}

QList<MailForm*> MainWindow::forms() const {
  QList<MailForm*> result;
  for (QMdiSubWindow* window : m_area->subWindowList()) {
    if (auto* form = qobject_cast<MailForm*>(window->widget())) result << form;
  }
  return result;
}

MailForm* MainWindow::addDocument(const QString& title, const QString& path) {
  auto* form = new MailForm(m_settings);
  QMdiSubWindow* window = m_area->addSubWindow(form);
  // Closing deletes the sub-window and its form. The queued destroyed signal runs updateMenus
  // after the window has left subWindowList, so the menus see the remaining count.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(title);
  window->setWindowIcon(ApplicationIcon());
  window->setProperty(kPathProperty, path);
  connect(window, &QObject::destroyed, this, &MainWindow::updateMenus, Qt::QueuedConnection);
  // The default size, but never larger than the area once it is laid out:
  // the whole form shows.
  const QSize size(640, 520);
  // Before the area is visible there is no laid-out viewport, so 640 by 520 is used as is. Later,
  // a 1000 by 400 viewport gives 640 by 400.
  window->resize(m_area->isVisible() ? size.boundedTo(m_area->viewport()->size()) : size);
  window->show();
  m_area->setActiveSubWindow(window);
  updateMenus();
  return form;
}

MailForm* MainWindow::newDocument() {
  // Names count up over the whole run (Mailbench1, Mailbench2, and so on), and a closed window's
  // number is not reused.
  return addDocument(QStringLiteral("Mailbench%1").arg(++m_documentsMade), QString());
}

// The document holds nothing of its own: opening a file gives an empty
// document window named after it.
void MainWindow::openDocument() {
  const QString path = ActivePrompts().chooseOpenFile(this, QString(), true);
  if (!path.isEmpty()) openRecent(path);
}

void MainWindow::openRecent(const QString& path) {
  // The file is only checked to exist, never read. A vanished recent file shows the error and is
  // not removed from the list.
  if (!QFileInfo::exists(path)) {
    ActivePrompts().showError(this, QStringLiteral("mailbench"),
                              QStringLiteral("Cannot open %1.").arg(path));
    return;
  }
  addDocument(QFileInfo(path).fileName(), path);
  m_settings.addRecentFile(path);
  updateRecentFiles();
}

// The document holds nothing, so there is never anything to write into a
// file: a new name gets an empty file, and a file that is there already
// (which this program did not fill) is left exactly as it is.
bool MainWindow::writeDocument(QMdiSubWindow* window, const QString& path) {
  if (!QFileInfo::exists(path)) {
    QFile file(path);
    // NewOnly makes the open fail if the file appeared in the meantime, so no existing file is
    // ever truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      ActivePrompts().showError(this, QStringLiteral("mailbench"), file.errorString());
      return false;
    }
  }
  // The window takes the new path and name only after the file exists.
  window->setProperty(kPathProperty, path);
  window->setWindowTitle(QFileInfo(path).fileName());
  m_settings.addRecentFile(path);
  updateRecentFiles();
  return true;
}

void MainWindow::saveDocument() {
  QMdiSubWindow* window = m_area->activeSubWindow();
  if (window == nullptr) return;
  const QString path = window->property(kPathProperty).toString();
  if (path.isEmpty()) {
    saveDocumentAs();
  } else {
    // A document with a file holds nothing new: there is nothing to save.
    statusBar()->showMessage(QStringLiteral("Nothing to save: %1 is unchanged").arg(path), 5000);
  }
}

void MainWindow::saveDocumentAs() {
  QMdiSubWindow* window = m_area->activeSubWindow();
  if (window == nullptr) return;
  // The window title is offered as the file name, for example Mailbench2 for a new document.
  const QString path = ActivePrompts().chooseSaveFile(this, window->windowTitle());
  if (!path.isEmpty()) writeDocument(window, path);
}

void MainWindow::closeDocument() { m_area->closeActiveSubWindow(); }

void MainWindow::newWindow() {
  QMdiSubWindow* window = m_area->activeSubWindow();
  if (window == nullptr) return;
  const QString title = window->windowTitle();
  // The new window shares the path but holds its own empty MailForm. Its title gains ":2" each
  // time, so a copy of a copy reads "Name:2:2".
  addDocument(title + QStringLiteral(":2"), window->property(kPathProperty).toString());
}

// Minimised document windows go in a row along the bottom edge.
void MainWindow::arrangeIcons() {
  int x = 0;
  for (QMdiSubWindow* window : m_area->subWindowList()) {
    if (!window->isMinimized()) continue;
    // Each minimised window sits at the viewport's bottom edge, to the right of the previous one.
    // Windows that are not minimised keep their places.
    window->move(x, m_area->viewport()->height() - window->height());
    x += window->width();
  }
}

void MainWindow::renderActiveForm(QPrinter* printer) {
  MailForm* form = activeForm();
  if (form == nullptr) return;
  QPainter painter(printer);
  const QRectF page = printer->pageRect(QPrinter::DevicePixel);
  const double scale =
      qMin(page.width() / form->width(), page.height() / form->height());
  painter.scale(scale, scale);
  form->render(&painter);
}

void MainWindow::print() {
  QPrintDialog dialog(m_printer.get(), this);
  // Only the active form is printed, scaled onto one page; with no form the printer gets nothing.
  if (ActivePrompts().runDialog(dialog) == QDialog::Accepted) renderActiveForm(m_printer.get());
}

void MainWindow::printPreview() {
  QPrintPreviewDialog preview(m_printer.get(), this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* printer) { renderActiveForm(printer); });
  // A whole page in a dialog of the default size is too small to read: the
  // page fills the width of a dialog nearly as large as the main window.
  preview.resize(size() * 0.9);
  // findChild reaches the preview widget inside the dialog; if none is found, the default zoom
  // stays.
  if (auto* pages = preview.findChild<QPrintPreviewWidget*>()) pages->fitToWidth();
  ActivePrompts().runDialog(preview);
}

void MainWindow::printSetup() {
  QPageSetupDialog dialog(m_printer.get(), this);
  ActivePrompts().runDialog(dialog);
}

void MainWindow::about() {
  AboutDialog dialog(this);
  ActivePrompts().runDialog(dialog);
}

void MainWindow::updateWindowMenu() {
  // The menu is rebuilt on each opening, so closed windows drop out and the numbers stay 1 to n in
  // list order.
  m_windowMenu->clear();
  for (int command : {kNewWindow, kCascade, kTile, kArrangeIcons}) {
    m_windowMenu->addAction(action(command));
  }
  const QList<QMdiSubWindow*> windows = m_area->subWindowList();
  if (!windows.isEmpty()) m_windowMenu->addSeparator();
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* window = windows.at(i);
    QAction* entry = m_windowMenu->addAction(
        QStringLiteral("&%1 %2").arg(i + 1).arg(window->windowTitle()), this,
        [this, window] { m_area->setActiveSubWindow(window); });
    entry->setCheckable(true);
    // The check marks the active window at the moment the menu opens.
    entry->setChecked(window == m_area->activeSubWindow());
  }
}

void MainWindow::updateRecentFiles() {
  const QStringList files = m_settings.recentFiles();
  action(kRecentFile)->setVisible(files.isEmpty());
  for (int i = 0; i < m_recentActions.size(); ++i) {
    QAction* recent = m_recentActions.at(i);
    // Slots beyond the stored count hide. With two files, slots 3 and 4 hide, and the first two
    // read "&1" and "&2" followed by the file name alone.
    recent->setVisible(i < files.size());
    if (i < files.size()) {
      recent->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files.at(i)).fileName()));
      recent->setData(files.at(i));
    }
  }
}

// Two menu bars in one: without a document only File, View and Help with
// the commands that need none; with one, everything.
void MainWindow::updateMenus() {
  // The window list's size decides everything below; activation alone does not change it.
  const bool hasDocument = !m_area->subWindowList().isEmpty();
  for (QMenu* menu : {m_editMenu, m_mailMenu, m_optionsMenu, m_windowMenu}) {
    menu->menuAction()->setVisible(hasDocument);
  }
  for (int command : {kClose, kSave, kSaveAs, kPrint, kPrintPreview}) {
    action(command)->setVisible(hasDocument);
  }
  // Without a document, Save and Print are hidden and disabled. Cut, Copy and Paste sit in the
  // hidden Edit menu and are disabled, which also greys their toolbar buttons.
  for (int command : {kSave, kCut, kCopy, kPaste, kPrint}) {
    action(command)->setEnabled(hasDocument);
  }
  // Disabled again on every update, so this entry is never enabled.
  action(kGetPartHeaders)->setEnabled(false);
  QMdiSubWindow* active = m_area->activeSubWindow();
  // The title follows the active sub-window, for example "mailbench - Mailbench1", and reverts to
  // plain "mailbench" when none is active.
  setWindowTitle(active != nullptr
                     ? QStringLiteral("mailbench - %1").arg(active->windowTitle())
                     : QStringLiteral("mailbench"));
}

// The main frame: the MDI area with one mail form per document window, the
// menus, the tool bar and the status bar. It owns the progress dialog that
// the library's meter drives. Commands of the Mail and Options menus go to
// the active form.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <memory>

class DisplayBridge;
class MailForm;
class ProgressDialog;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QToolBar;
class SettingsStore;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(const SettingsStore& settings, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The action of a command, by the command's number (57600 for New, ...).
  QAction* action(int command) const { return m_actions.value(command); }
  MailForm* activeForm() const;
  QList<MailForm*> forms() const;
  ProgressDialog* progressDialog() const { return m_progress.get(); }
  const DisplayBridge& displayBridge() const { return *m_bridge; }

 public slots:
  MailForm* newDocument();
  void updateMenus();

 private slots:
  void openDocument();
  void openRecent(const QString& path);
  void saveDocument();
  void saveDocumentAs();
  void closeDocument();
  void print();
  void printPreview();
  void printSetup();
  void newWindow();
  void arrangeIcons();
  void about();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createToolBar();
  void createStatusBar();
  void updateRecentFiles();
  void updateWindowMenu();
  QAction* addAction(int command, const QString& text, const QList<QKeySequence>& keys = {});
  void addFormCommand(int command, const QString& text, void (MailForm::*slot)());
  void editCommand(const char* slot);
  MailForm* addDocument(const QString& title, const QString& path);
  bool writeDocument(QMdiSubWindow* window, const QString& path);
  void renderActiveForm(QPrinter* printer);

  const SettingsStore& m_settings;
  QMdiArea* m_area = nullptr;
  QToolBar* m_toolBar = nullptr;
  QHash<int, QAction*> m_actions;
  QList<QAction*> m_recentActions;
  QMenu* m_fileMenu = nullptr;
  QMenu* m_editMenu = nullptr;
  QMenu* m_mailMenu = nullptr;
  QMenu* m_optionsMenu = nullptr;
  QMenu* m_windowMenu = nullptr;
  int m_documentsMade = 0;
  std::unique_ptr<QPrinter> m_printer;
  std::unique_ptr<ProgressDialog> m_progress;
  std::unique_ptr<DisplayBridge> m_bridge;
};

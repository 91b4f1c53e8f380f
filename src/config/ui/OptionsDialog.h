#pragma once
// The program options dialog ("Quillmark Options"), created once and kept
// for the whole run. Some controls write their field of AppSettings as soon
// as the user changes them; the connection options are copied in at each
// opening and taken back only on OK. Cancel gives every field back the value
// it had when the dialog opened. A value the program cannot use is refused
// next to its field and never reaches the settings: OK then keeps the dialog
// open.

#include <QDialog>
#include <QString>
#include <memory>

struct AppSettings;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QSpinBox;

class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionsDialog(AppSettings& settings, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    // Fills the dialog from the settings, shows it modally and, on OK, takes
    // the connection options back and rebuilds the derived values; then
    // applied() has been emitted. Returns the dialog's result.
    int run();

    // Why text cannot be an extension list (empty when it can): an empty
    // text is fine (it stands for the default list), an empty entry is not.
    static QString extensionListProblem(const QString& text);

    // OK: refused while a field holds a value that cannot be used.
    void accept() override;
    // Cancel: the live fields go back to the values the dialog opened with.
    void reject() override;

signals:
    // OK took the options; the running program follows them now.
    void applied();
    // The user confirmed clearing the host history (already empty now).
    void hostHistoryCleared();

private:
    void buildGeneralPage();
    void buildFtpPage();
    void buildSyntaxPage();
    void connectLiveControls();
    void fillFromSettings();
    bool validate();
    void applyOk();
    void deleteHistory();
    QLabel* errorLabel(const char* field);
    void showError(QLabel* label, const QString& text);

    AppSettings& m_settings;
    // The settings as run() filled the dialog, for Cancel.
    std::unique_ptr<AppSettings> m_opened;
    QTabWidget* m_pages = nullptr;
    int m_syntaxPage = -1;

    QCheckBox* m_tray = nullptr;
    QCheckBox* m_batch = nullptr;
    QCheckBox* m_siteManagerAutostart = nullptr;
    QCheckBox* m_showHidden = nullptr;
    QGroupBox* m_imageBox = nullptr;
    QLineEdit* m_imageExt = nullptr;
    QLabel* m_imageExtError = nullptr;
    QPlainTextEdit* m_binary = nullptr;
    QLabel* m_binaryError = nullptr;

    QLineEdit* m_port = nullptr;
    QLabel* m_portError = nullptr;
    QLineEdit* m_idle = nullptr;
    QLabel* m_idleError = nullptr;
    QLineEdit* m_timeOut = nullptr;
    QLabel* m_timeOutError = nullptr;
    QGroupBox* m_useProxy = nullptr;
    QLineEdit* m_proxy = nullptr;
    QLabel* m_proxyError = nullptr;
    QLineEdit* m_proxyPort = nullptr;
    QLabel* m_proxyPortError = nullptr;
    QCheckBox* m_passive = nullptr;
    QPushButton* m_deleteHistory = nullptr;

    QCheckBox* m_syntax = nullptr;
    QSpinBox* m_simultaneous = nullptr;
};

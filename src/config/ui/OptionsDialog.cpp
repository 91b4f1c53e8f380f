#include "config/ui/OptionsDialog.h"

#include "common/UserDialogs.h"
#include "config/AppSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>
#include <optional>

namespace {

// A decimal whole number within [low, high], blanks at the ends allowed.
std::optional<int> wholeNumber(const QString& text, int low, int high)
{
    bool ok = false;
    // Parsed with 64 bits so that the range test comes before the narrowing: 3000000000 is refused
    // instead of wrapping to a negative int. Text too large even for 64 bits fails in the parse.
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return int(n);
}

// The upper limit is the largest quint16, so the casts in applyOk() lose nothing. 0 is refused
// here, although a site profile may use it.
std::optional<int> port(const QString& text)
{
    return wholeNumber(text, 1, 65535);
}

// Seconds of a time-out or idle time: 0 would mean "give up at once" or a
// keep-alive without pause.
std::optional<int> seconds(const QString& text)
{
    return wholeNumber(text, 1, std::numeric_limits<int>::max());
}

const QString kPortMessage = QStringLiteral("Enter a port from 1 to 65535.");
const QString kSecondsMessage = QStringLiteral("Enter a whole number of seconds, 1 or more.");

// The field with its unit, and its error text on a line of its own below
// it: beside the field a long text would be cut or squeeze the field.
QWidget* withError(QWidget* field, QLabel* error, const QString& after = {})
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* row = new QHBoxLayout;
    row->addWidget(field);
    if (!after.isEmpty())
        row->addWidget(new QLabel(after));
    if (field->maximumWidth() < QWIDGETSIZE_MAX)
        row->addStretch(1);
    column->addLayout(row);
    column->addWidget(error);
    return box;
}

} // namespace

OptionsDialog::OptionsDialog(AppSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("OptionDlg"));
    setWindowTitle(tr("Quillmark Options"));
    setWindowFlag(Qt::Tool);
    // Room for the longest error text (a list across lines) on one line.
    const QString longest = extensionListProblem(QStringLiteral("a\nb"));
    setMinimumWidth(qMax(420, fontMetrics().horizontalAdvance(longest) + 80));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    buildGeneralPage();
    buildFtpPage();
    buildSyntaxPage();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);
    connectLiveControls();
    fillFromSettings();
}

OptionsDialog::~OptionsDialog() = default;

QLabel* OptionsDialog::errorLabel(const char* field)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(field) + QStringLiteral("Error"));
    label->setStyleSheet(QStringLiteral("color: #c00000;"));
    label->setWordWrap(true);
    // The line is kept while the label is hidden, so the fields below do not
    // move when a message appears; the dialog is wide enough for each
    // message to fit on it.
    label->setMinimumHeight(label->fontMetrics().lineSpacing());
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->hide();
    return label;
}

void OptionsDialog::buildGeneralPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("General"));
    auto* general = new QGroupBox(tr("General Options"));
    m_tray = new QCheckBox(tr("Put in tray when minimized"));
    m_tray->setObjectName(QStringLiteral("TrayBox"));
    m_tray->setToolTip(tr("Hide the task bar icon and show a tray icon when Quillmark is minimzed."));
    m_batch = new QCheckBox(tr("Batch download"));
    m_batch->setObjectName(QStringLiteral("BatchDownload"));
    m_batch->setToolTip(tr("Downloads multiple files into the same local folder."));
    m_siteManagerAutostart = new QCheckBox(tr("Show SiteManager at startup"));
    m_siteManagerAutostart->setObjectName(QStringLiteral("SiteManagerAutostart"));
    // run() hides this box, but it is still filled and read back on OK, so the setting passes
    // through unchanged.
    m_showHidden = new QCheckBox(tr("Show hidden files/folders in Explorer"));
    m_showHidden->setObjectName(QStringLiteral("boxShowHidden"));
    auto* g = new QVBoxLayout(general);
    for (QWidget* w : {static_cast<QWidget*>(m_tray), static_cast<QWidget*>(m_batch),
                       static_cast<QWidget*>(m_siteManagerAutostart), static_cast<QWidget*>(m_showHidden)})
        g->addWidget(w);

    // A checkable group: its title is the check box, and unchecking it
    // disables the extension box inside.
    m_imageBox = new QGroupBox(tr("HTML image link insertion"));
    m_imageBox->setObjectName(QStringLiteral("ImageBox"));
    m_imageBox->setCheckable(true);
    m_imageBox->setToolTip(tr("Check this box, to active the HTML image link insertion"));
    m_imageExt = new QLineEdit;
    m_imageExt->setObjectName(QStringLiteral("ImageExt"));
    m_imageExt->setToolTip(tr(
        "Opening image files with these extensions, will create a HTML image tag in the current document."));
    m_imageExtError = errorLabel("ImageExt");
    auto* i = new QVBoxLayout(m_imageBox);
    i->addWidget(m_imageExt);
    i->addWidget(m_imageExtError);

    auto* binaryGroup = new QGroupBox(tr("Binary files"));
    m_binary = new QPlainTextEdit;
    m_binary->setObjectName(QStringLiteral("ExclMemo"));
    m_binary->setToolTip(tr("Enter all file extension Quillmark should handle as binariy files."));
    m_binary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Four text lines of the current font and 12 pixels more; a line spacing of 16 gives 76
    // pixels.
    m_binary->setFixedHeight(m_binary->fontMetrics().lineSpacing() * 4 + 12);
    m_binaryError = errorLabel("ExclMemo");
    auto* b = new QVBoxLayout(binaryGroup);
    b->addWidget(m_binary);
    b->addWidget(m_binaryError);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(general);
    layout->addWidget(m_imageBox);
    layout->addWidget(binaryGroup);
    layout->addStretch();
    m_pages->addTab(page, tr("General"));
}

void OptionsDialog::buildFtpPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("FTP"));
    auto* options = new QGroupBox(tr("FTP Options"));
    auto* form = new QFormLayout(options);
    const auto edit = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12 + 12);
        return e;
    };
    m_port = edit("Port");
    m_portError = errorLabel("Port");
    m_idle = edit("Idle");
    m_idleError = errorLabel("Idle");
    m_timeOut = edit("TimeOut");
    m_timeOutError = errorLabel("TimeOut");
    form->addRow(tr("Port:"), withError(m_port, m_portError));
    form->addRow(tr("Idle Time:"), withError(m_idle, m_idleError, tr("seconds")));
    form->addRow(tr("Time out:"), withError(m_timeOut, m_timeOutError, tr("seconds")));
    m_simultaneous = new QSpinBox;
    m_simultaneous->setObjectName(QStringLiteral("SimultaneousTransfers"));
    m_simultaneous->setRange(1, AppSettings::MaxSimultaneousTransfers);
    m_simultaneous->setToolTip(tr("How many files of the transfer queue move at once, each on a "
                                  "connection of its own; a site can allow fewer."));
    form->addRow(tr("Simultaneous transfers:"), m_simultaneous);

    m_useProxy = new QGroupBox(tr("Proxy Options"));
    m_useProxy->setObjectName(QStringLiteral("UseProxyBox"));
    m_useProxy->setCheckable(true);
    auto* proxyForm = new QFormLayout(m_useProxy);
    m_proxy = new QLineEdit;
    m_proxy->setObjectName(QStringLiteral("Proxy"));
    m_proxyError = errorLabel("Proxy");
    m_proxyPort = edit("ProxyPort");
    m_proxyPortError = errorLabel("ProxyPort");
    proxyForm->addRow(tr("Proxy: "), withError(m_proxy, m_proxyError));
    proxyForm->addRow(tr("Proxy Port: "), withError(m_proxyPort, m_proxyPortError));
    // Passive mode applies to every connection, proxy or not, so it stays
    // outside the proxy group and is always switchable.
    m_passive = new QCheckBox(tr("passive mode"));
    m_passive->setObjectName(QStringLiteral("PassiveMode"));

    m_deleteHistory = new QPushButton(tr("Delete FTP server history"));
    m_deleteHistory->setObjectName(QStringLiteral("DeleteFTPHistory"));
    auto* historyRow = new QHBoxLayout;
    historyRow->addWidget(m_deleteHistory);
    historyRow->addStretch();

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(options);
    layout->addWidget(m_useProxy);
    layout->addWidget(m_passive);
    layout->addLayout(historyRow);
    layout->addStretch();
    m_pages->addTab(page, tr("FTP"));
}

void OptionsDialog::buildSyntaxPage()
{
    // The choice of highlighter by extension is fixed in this version: the
    // page shows it but is kept out of the dialog (see run()).
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("SyntaxHighlighting"));
    m_syntax = new QCheckBox(tr("use syntax highlighting"));
    m_syntax->setObjectName(QStringLiteral("SyntaxBox"));
    auto* group = new QGroupBox(tr("Syntax highlighting file extensions"));
    auto* form = new QFormLayout(group);
    // The texts are taken once, while the page is built; fillFromSettings() does not refresh these
    // rows.
    const std::pair<const char*, QString> rows[] = {{"HTML:", m_settings.HtmlExtensions},
                                                    {"PHP:", m_settings.PhpExtensions},
                                                    {"Perl:", "pl, cgi"},
                                                    {"Java:", "java, jsp"},
                                                    {"C, C++:", "c, cpp, h"},
                                                    {"SQL:", "sql"},
                                                    {"ASP:", "asp"}};
    // The fields that are enabled and disabled with the check box. The PHP and ASP rows are left
    // out and do not react to it.
    QList<QLineEdit*> followSyntax;
    for (const auto& [label, text] : rows) {
        auto* e = new QLineEdit(text);
        e->setReadOnly(true);
        form->addRow(tr(label), e);
        if (QLatin1String(label) != QLatin1String("PHP:") && QLatin1String(label) != QLatin1String("ASP:"))
            followSyntax.append(e);
    }
    // The list is captured by value because it is local to this method, while the connection lasts
    // as long as the dialog.
    connect(m_syntax, &QCheckBox::toggled, this, [followSyntax](bool on) {
        for (QLineEdit* e : followSyntax)
            e->setEnabled(on);
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_syntax);
    layout->addWidget(group);
    layout->addStretch();
    // The index is kept so that run() can hide this tab.
    m_syntaxPage = m_pages->addTab(page, tr("Syntax highlighting"));
}

void OptionsDialog::connectLiveControls()
{
    connect(m_tray, &QCheckBox::toggled, this, [this](bool on) { m_settings.TrayIcon = on; });
    connect(m_batch, &QCheckBox::toggled, this, [this](bool on) { m_settings.BatchDownload = on; });
    connect(m_simultaneous, &QSpinBox::valueChanged, this,
            [this](int n) { m_settings.SimultaneousTransfers = n; });
    connect(m_siteManagerAutostart, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.SiteManagerAutostart = on; });
    connect(m_imageBox, &QGroupBox::toggled, this, [this](bool on) { m_settings.ImageLinks = on; });
    connect(m_passive, &QCheckBox::toggled, this, [this](bool on) { m_settings.PassiveMode = on; });
    // The live texts reach the settings only while they are usable.
    connect(m_imageExt, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_imageExtError->hide();
        if (extensionListProblem(text).isEmpty())
            m_settings.ImageFiles = text;
    });
    connect(m_binary, &QPlainTextEdit::textChanged, this, [this] {
        m_binaryError->hide();
        const QString text = m_binary->toPlainText();
        if (extensionListProblem(text).isEmpty())
            m_settings.BinaryFiles = text;
    });
    connect(m_idle, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_idleError->hide();
        if (const auto n = seconds(text))
            m_settings.FTPIdle = *n;
    });
    for (auto [edit, error] : {std::pair{m_port, m_portError}, std::pair{m_timeOut, m_timeOutError},
                               std::pair{m_proxy, m_proxyError}, std::pair{m_proxyPort, m_proxyPortError}})
        connect(edit, &QLineEdit::textChanged, error, &QLabel::hide);
    connect(m_useProxy, &QGroupBox::toggled, this, [this] {
        m_proxyError->hide();
        m_proxyPortError->hide();
    });
    connect(m_deleteHistory, &QPushButton::clicked, this, &OptionsDialog::deleteHistory);
}

void OptionsDialog::fillFromSettings()
{
    // The live controls already hold their settings unless a refused text
    // was left in one; refilling shows what is in effect.
    m_tray->setChecked(m_settings.TrayIcon);
    m_batch->setChecked(m_settings.BatchDownload);
    m_simultaneous->setValue(m_settings.SimultaneousTransfers);
    m_siteManagerAutostart->setChecked(m_settings.SiteManagerAutostart);
    m_imageBox->setChecked(m_settings.ImageLinks);
    if (m_imageExt->text() != m_settings.ImageFiles)
        m_imageExt->setText(m_settings.ImageFiles);
    if (m_binary->toPlainText() != m_settings.BinaryFiles)
        m_binary->setPlainText(m_settings.BinaryFiles);
    m_idle->setText(QString::number(m_settings.FTPIdle));
    m_passive->setChecked(m_settings.PassiveMode);
    m_showHidden->setChecked(m_settings.ShowHidden);
    m_syntax->setChecked(m_settings.SyntaxHighlighting);

    m_port->setText(QString::number(m_settings.FTPPort));
    m_proxy->setText(m_settings.Proxy);
    m_proxyPort->setText(QString::number(m_settings.ProxyPort));
    m_useProxy->setChecked(m_settings.UseProxy);
    m_timeOut->setText(QString::number(m_settings.TimeOut));
    for (QLabel* error : {m_imageExtError, m_binaryError, m_portError, m_idleError, m_timeOutError,
                          m_proxyError, m_proxyPortError})
        error->hide();
}

int OptionsDialog::run()
{
    m_showHidden->hide();
    m_pages->setTabVisible(m_syntaxPage, false);
    m_pages->setCurrentIndex(0);
    fillFromSettings();
    m_opened = std::make_unique<AppSettings>(m_settings);
    const int result = exec();
    m_opened.reset();
    return result;
}

// Returns the message for a badly separated list, or an empty string when the list is usable.
// Empty text passes, because applyOk() replaces it with the default list.
QString OptionsDialog::extensionListProblem(const QString& text)
{
    if (text.isEmpty())
        return {};
    // The split keeps empty pieces, which is how surplus blanks are found: "gif  png" with two
    // blanks gives "gif", "" and "png". A blank at the start or end leaves an empty piece too.
    for (const QString& piece : text.split(u' ')) {
        if (piece.isEmpty())
            return tr("An extension is missing: separate the extensions with single blanks.");
        // Blanks are gone after the split, so any space character left is a tab, a line break or
        // the like: "gif" and "png" on two lines arrive here as one piece.
        for (QChar c : piece)
            if (c.isSpace() || c.category() == QChar::Other_Control)
                return tr("Separate the extensions with single blanks, not line breaks or tabs.");
    }
    return {};
}

void OptionsDialog::showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->show();
}

bool OptionsDialog::validate()
{
    // Each field is checked by itself, so every problem shows at once; the
    // first field at fault gets the focus.
    QWidget* first = nullptr;
    QWidget* firstPage = nullptr;
    // Shows the message at once but remembers only the first field refused. The page is derived
    // from the field: the two extension boxes are on General, all others count as FTP, so a
    // checked field on another page needs its own case here.
    const auto refuse = [&](QWidget* field, QLabel* label, const QString& text) {
        showError(label, text);
        if (!first) {
            first = field;
            firstPage = field == m_imageExt || field == m_binary ? m_pages->widget(0) : m_pages->widget(1);
        }
    };
    // The checks follow the order of the fields on the pages, which makes the first one refused
    // also the topmost.
    if (const QString p = extensionListProblem(m_imageExt->text()); !p.isEmpty())
        refuse(m_imageExt, m_imageExtError, p);
    if (const QString p = extensionListProblem(m_binary->toPlainText()); !p.isEmpty())
        refuse(m_binary, m_binaryError, p);
    if (!port(m_port->text()))
        refuse(m_port, m_portError, kPortMessage);
    // Tests the text in the box, not m_settings.FTPIdle, which still holds the last usable number
    // when the box holds a refused one.
    if (!seconds(m_idle->text()))
        refuse(m_idle, m_idleError, kSecondsMessage);
    if (!seconds(m_timeOut->text()))
        refuse(m_timeOut, m_timeOutError, kSecondsMessage);
    // The proxy fields matter only while the proxy is used.
    if (m_useProxy->isChecked()) {
        // Trimmed like the value applyOk() stores, so blanks alone don't pass as a host name.
        if (m_proxy->text().trimmed().isEmpty())
            refuse(m_proxy, m_proxyError, tr("Enter the host name of the proxy."));
        if (!port(m_proxyPort->text()))
            refuse(m_proxyPort, m_proxyPortError, kPortMessage);
    }
    if (!first)
        return true;
    // The page is brought to the front first, so the field that gets the focus can be seen.
    m_pages->setCurrentWidget(firstPage);
    first->setFocus();
    return false;
}

void OptionsDialog::accept()
{
    // Returning without QDialog::accept() keeps the dialog open with its messages showing.
    if (!validate())
        return;
    applyOk();
    QDialog::accept();
    // Sent last, when m_settings is complete and the dialog has been accepted.
    emit applied();
}

void OptionsDialog::reject()
{
    // The whole record goes back, so a live field added later cannot be
    // forgotten here. The host history is the exception: clearing it was
    // confirmed on its own and the host box has already followed. A dialog
    // not opened by run() has no record to go back to.
    if (m_opened) {
        QStringList history = m_settings.HostHistory;
        m_settings = *m_opened;
        m_settings.HostHistory = std::move(history);
    }
    QDialog::reject();
}

// To be called only after validate() has returned true: port() and seconds() give an empty
// optional for refused text, and dereferencing that is undefined behaviour.
void OptionsDialog::applyOk()
{
    m_settings.UseProxy = m_useProxy->isChecked();
    // With the proxy off, its fields were not checked and may hold anything, so they are not read.
    // The stored host and port stay as they were and show again at the next filling.
    if (m_settings.UseProxy) {
        m_settings.Proxy = m_proxy->text().trimmed();
        m_settings.ProxyPort = quint16(*port(m_proxyPort->text()));
    }
    m_settings.FTPPort = quint16(*port(m_port->text()));
    m_settings.TimeOut = *seconds(m_timeOut->text());
    m_settings.FTPIdle = *seconds(m_idle->text());
    // The live handler of the idle field stores FTPIdle without this call, so the interval catches
    // up here, once the new number is in place.
    m_settings.UpdateKeepAliveInterval();
    // Setting the box is enough: its textChanged handler runs before setText() returns and copies
    // the default into m_settings. The binary box below works the same way.
    if (m_imageExt->text().isEmpty())
        m_imageExt->setText(AppSettings::DefaultImageFiles());
    if (m_binary->toPlainText().isEmpty())
        m_binary->setPlainText(AppSettings::DefaultBinaryFiles());
    // Has to follow both defaults, or the lists would be built from the empty texts.
    m_settings.RebuildExtensionLists();
    m_settings.ShowHidden = m_showHidden->isChecked();
}

// Works at once and apart from OK and Cancel, so a later Cancel does not bring the history back.
// Any answer but Ok leaves it alone.
void OptionsDialog::deleteHistory()
{
    if (UserDialogs::instance()->ask(tr("Are you sure you want to delete the FTP server history ?"),
                                     UserDialogs::Ok | UserDialogs::Cancel, UserDialogs::Question,
                                     tr("Confirm")) != UserDialogs::Ok)
        return;
    // Cleared before the signal, so a receiver that looks at the history finds it empty.
    m_settings.HostHistory.clear();
    emit hostHistoryCleared();
}

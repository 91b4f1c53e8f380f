/*
 * Keeps the document pages of a QTabWidget it does not own, beside the explorer page. A document
 * goes through createDocumentTab and loadDocumentFile, which fills it with an editor or a picture
 * view. The editor's text, caret, selection and save-point signals all meet in onEditorChanged,
 * which renews caption, line marker and caret panel. Closing asks its questions through
 * DocumentClosing before destroyPage takes the page out. Questions and text loads turn the event
 * loop, so the load, reload and close paths hold the tab in a QPointer and test it again
 * afterwards.
 */
#include "documents/ui/DocumentTabs.h"
#include "common/TextPathSizeHelpers.h"

#include "common/FileKinds.h"
#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/UserDialogs.h"
#include "config/CodeTemplateStore.h"
#include "documents/DocumentClosing.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentLabels.h"
#include "documents/DocumentText.h"
#include "documents/WorkingFolder.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentPagePopup.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/EightBitSaveCheck.h"
#include "documents/ui/ImageZoomView.h"
#include "documents/ui/LexerSet.h"
#include "documents/ui/LineBreakCounter.h"
#include "documents/ui/MagnifierCursor.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/FtpUrl.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The layout belongs to the page and makes content the page's child, so both go with it. A widget
// takes only one layout, so call this once for a page.
void fillPage(QWidget* page, QWidget* content)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

} // namespace

// The providers start as functions that return empty values, so m_syntaxLists and m_siteInfo can
// be called without a test before the window sets them.
DocumentTabs::DocumentTabs(QTabWidget& pages, QWidget* explorerPage, MainWindowState& state,
                           DisplayLineProcessor* log, QObject* parent)
    : QObject(parent), m_pages(pages), m_pagesAlive(&pages), m_explorer(explorerPage), m_state(state),
      m_log(log), m_lexers(std::make_unique<LexerSet>()), m_syntaxLists([] { return SyntaxLists{}; }),
      m_siteInfo([] { return SiteInfo{}; }), m_closing(std::make_unique<DocumentClosing>(state, *this))
{
    // The hooks read the members at each call, so a handler set later still takes effect. Until a
    // save handler is set, a save asked for by the closing code reports false.
    DocumentClosing::Hooks& closing = m_closing->hooks();
    closing.siteLocalDir = [this] { return m_siteInfo().LocalDir; };
    closing.siteKeepsCopies = [this] { return m_siteInfo().LocalBackup; };
    closing.log = [this](const QString& text) { writeLog(text); };
    closing.save = [this](DocumentRecord* doc) { return m_saveHandler && m_saveHandler(pageOf(doc)); };
    m_lexers->applyProperties(m_properties);
    m_lineBreaks = new LineBreakCounter(this);
    connect(m_lineBreaks, &LineBreakCounter::counted, this, &DocumentTabs::documentStateChanged);
    m_pagePopup = new DocumentPagePopup(
        *this,
        [this] {
            if (DocumentTab* tab = current(); tab && m_saveHandler)
                m_saveHandler(tab);
        },
        &m_pages);
    // Taken before the connection below, so that the first change is compared with the page
    // already showing.
    m_lastCurrent = m_pages.currentWidget();
    connect(&m_pages, &QTabWidget::currentChanged, this, &DocumentTabs::onCurrentPageChanged);
    m_pages.tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pages.tabBar(), &QWidget::customContextMenuRequested, this, &DocumentTabs::showPageMenu);

    // Ctrl+Tab goes to the previous page, Ctrl+Shift+Tab to the next. These
    // actions are the only place the keys are handled. X11 sends Shift+Tab
    // as Backtab; key events made by a program may carry Tab with Shift:
    // the next page takes both forms.
    const struct
    {
        const char* name;
        QList<QKeySequence> keys;
        void (DocumentTabs::*step)();
    } keys[] = {
        {"actPreviousPage", {QKeySequence(Qt::CTRL | Qt::Key_Tab)}, &DocumentTabs::selectPreviousPage},
        {"actNextPage",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
         &DocumentTabs::selectNextPage},
    };
    for (const auto& k : keys) {
        auto* action = new QAction(&m_pages);
        action->setObjectName(QString::fromLatin1(k.name));
        action->setShortcuts(k.keys);
        // With the window as context the keys work whichever widget in it has the focus, an editor
        // included.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, k.step);
        m_pages.addAction(action);
    }
}

DocumentTabs::DocumentTabs(QTabWidget& pages, QWidget* explorerPage, MainWindowState& state,
                           const AppSettings& settings, DisplayLineProcessor* log, QObject* parent)
    : DocumentTabs(pages, explorerPage, state, log, parent)
{
    // The settings are held by reference and read at each use: changes to them count at once, and
    // they must outlive this object.
    m_syntaxLists = [&settings] { return SyntaxListsFrom(settings); };
}

DocumentTabs::~DocumentTabs()
{
    // Editors refer to the shared lexers, which go with this object.
    if (m_pagesAlive) {
        // The page list can be walked only while the tab widget lives. When it went first, its
        // pages went with it and no editor is left to detach.
        for (DocumentTab* tab : documents()) {
            if (tab->Editor)
                tab->Editor->setLexer(nullptr);
        }
    }
}

void DocumentTabs::setSyntaxLists(std::function<SyntaxLists()> provider)
{
    m_syntaxLists = std::move(provider);
}
void DocumentTabs::setSiteInfo(std::function<SiteInfo()> provider)
{
    m_siteInfo = std::move(provider);
}
void DocumentTabs::setSaveHandler(std::function<bool(DocumentTab*)> handler)
{
    m_saveHandler = std::move(handler);
}
void DocumentTabs::setWorkingCopyInUse(std::function<bool(DocumentTab*)> inUse)
{
    // The closing code hands out a const record while the handler wants a tab, hence the cast.
    // Without a handler the copy counts as not in use.
    m_closing->hooks().workingCopyInUse = [inUse = std::move(inUse)](const DocumentRecord* doc) {
        return inUse && inUse(pageOf(const_cast<DocumentRecord*>(doc)));
    };
}

void DocumentTabs::setUploadHandler(std::function<bool(DocumentTab*)> handler)
{
    m_closing->hooks().upload = [handler = std::move(handler)](DocumentRecord* doc) {
        return handler && handler(pageOf(doc));
    };
}

void DocumentTabs::setRecoveryCopy(std::function<QString(const QString&)> kept)
{
    m_closing->hooks().recoveryCopy = std::move(kept);
}

QString DocumentTabs::recoveryCopy(const QString& path) const
{
    return m_closing->recoveryCopy(path);
}

// Keeps the pointer without owning the store, so the store must live until another one, or null,
// is set here.
void DocumentTabs::setCodeTemplates(const CodeTemplateStore* store, std::function<QKeySequence()> hotKey)
{
    m_templates = store;
    m_templateKey = std::move(hotKey);
    copyTemplatesToEditors();
}

// Editors hold copies, so a change in the store reaches them only through another call of this.
// Without a store they get an empty list, which takes their templates away.
void DocumentTabs::copyTemplatesToEditors()
{
    const QList<CodeTemplate> templates = m_templates ? m_templates->templates() : QList<CodeTemplate>();
    const QKeySequence key = m_templateKey ? m_templateKey() : QKeySequence();
    for (DocumentTab* tab : documents()) {
        if (tab->Editor)
            tab->Editor->setCodeTemplates(templates, key);
    }
}

void DocumentTabs::setEditorProperties(const EditorProperties& properties)
{
    // Kept for editors made later. The shared lexers come next, since the font of highlighted text
    // is theirs and not the editor's.
    m_properties = properties;
    m_lexers->applyProperties(properties);
    for (DocumentTab* tab : documents()) {
        if (tab->Editor)
            tab->Editor->applyProperties(properties);
    }
}

// Null when the explorer page is current or there is no page.
DocumentTab* DocumentTabs::current() const
{
    return qobject_cast<DocumentTab*>(m_pages.currentWidget());
}

// Gives the documents in tab order and leaves out other pages. The list is a copy, so a caller may
// close pages while walking it.
QList<DocumentTab*> DocumentTabs::documents() const
{
    QList<DocumentTab*> result;
    for (int i = 0; i < m_pages.count(); ++i) {
        if (auto* tab = qobject_cast<DocumentTab*>(m_pages.widget(i)))
            result << tab;
    }
    return result;
}

DocumentTab* DocumentTabs::newDocument()
{
    ++m_untitledCounter; // 8 bits: after untitled255 comes untitled0
    DocumentTab* tab = createDocumentTab(QStringLiteral("untitled") + QString::number(m_untitledCounter));
    tab->LocalFolder = WorkingFolder::documentsFolder(m_state.TempFolder);
    // Marked remote although it has no server folder yet: checkReload passes it over, and the
    // empty RemoteFolder keeps isServerDocument false.
    tab->IsRemote = true;
    createEditor(tab);
    tab->Editor->setFocus();
    updateModifiedMark(tab, false);
    emit documentStateChanged();
    return tab;
}

DocumentTab* DocumentTabs::createDocumentTab(const QString& fileName)
{
    auto* tab = new DocumentTab;
    // The page goes in before it gets its name, because updateTabDecoration finds it by its index
    // and does nothing for a page outside the tab widget.
    const int index = m_pages.addTab(tab, QString());
    setDocumentName(tab, fileName);
    m_pages.setCurrentIndex(index);
    return tab;
}

void DocumentTabs::createEditor(DocumentTab* tab)
{
    // Calling this again is harmless: loadText does so on every reload and keeps the editor it
    // has.
    if (!tab || tab->Editor)
        return;
    auto* editor = new DocumentEditor(tab);
    editor->setObjectName(QStringLiteral("Editor"));
    fillPage(tab, editor);
    tab->Editor = editor;
    const SyntaxLists lists = m_syntaxLists();
    // The lexer is picked once, here, so SyntaxKind must be settled before the editor is made.
    editor->setLexer(m_lexers->lexerFor(tab->SyntaxKind, lists.SyntaxHighlighting));
    editor->applyProperties(m_properties);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this,
            [this, editor](const QPoint& pos) { m_pagePopup->menu()->popup(editor->mapToGlobal(pos)); });
    // The tab is captured as a plain pointer. That holds because the signals come from the editor,
    // which is the tab's child and is destroyed with it.
    const auto change = [this, tab] { onEditorChanged(tab); };
    connect(editor, &QsciScintilla::textChanged, this, change);
    connect(editor, &DocumentEditor::lineBreaksEditing, this, [this, tab] { m_lineBreaks->invalidate(tab); });
    // Changes the record only at the first switch to UTF-8 and keeps the document's line-break
    // style.
    connect(editor, &DocumentEditor::heldAsUtf8, this, [this, tab] {
        // Still written back as 8-bit text; the save settles what cannot be.
        if (!tab->Encoding.Utf8)
            tab->Encoding = DocumentEncoding{true, false, tab->Encoding.Eol, true};
        emit documentStateChanged();
    });
    connect(editor, &QsciScintilla::cursorPositionChanged, this, change);
    connect(editor, &QsciScintilla::selectionChanged, this, change);
    // Undo back to the saved text reaches the save point without a text
    // change of its own being the last word; both ends move the "*".
    connect(editor, &QsciScintillaBase::SCN_SAVEPOINTREACHED, this, change);
    connect(editor, &QsciScintillaBase::SCN_SAVEPOINTLEFT, this, change);
    if (m_templates)
        editor->setCodeTemplates(m_templates->templates(), m_templateKey ? m_templateKey() : QKeySequence());
    // Lets eventFilter see the editor gain the focus, on which the state of the selection commands
    // depends.
    editor->installEventFilter(this);
    editor->markLine(1);
    tab->MarkedLine = editor->markedLine();
}

// Sets only the record. An editor that already exists keeps its lexer, so call this before
// createEditor.
void DocumentTabs::chooseSyntaxKind(DocumentRecord* doc)
{
    if (doc)
        doc->SyntaxKind = ::ChooseSyntaxKind(doc->FileName, doc->SyntaxKind, m_syntaxLists());
}

void DocumentTabs::setDocumentName(DocumentRecord* doc, const QString& name)
{
    if (!doc)
        return;
    doc->FileName = name;
    // A new name can also change the captions of other tabs, since equal names get a folder added;
    // the decoration renews them all.
    updateTabDecoration(pageOf(doc));
}

bool DocumentTabs::loadDocumentFile(DocumentTab* tab)
{
    // A load turns the event loop; a reload offered meanwhile waits for it.
    if (!tab || isLoading(tab))
        return false;
    const QPointer<DocumentTab> alive(tab);
    // The file name's extension alone decides between picture and text. A failed load goes on to
    // the refresh below as well, as long as the tab still exists.
    const bool ok = IsPictureExtension(tab->FileName) ? loadPicture(tab) : loadText(tab);
    if (!alive)
        return false;
    updateTabDecoration(tab);
    emit documentStateChanged();
    return ok;
}

bool DocumentTabs::loadPicture(DocumentTab* tab)
{
    tab->IsPicture = true;
    // The view and its connections are made once; a reload only gives it another picture.
    if (!tab->ImageView) {
        auto* view = new ImageZoomView(tab);
        view->setObjectName(QStringLiteral("ImageView"));
        fillPage(tab, view);
        tab->ImageView = view;
        view->setScrollBar(true);
        view->viewport()->setCursor(MagnifierCursor(true));
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { m_pagePopup->menu()->popup(view->mapToGlobal(pos)); });
        connect(view, &ImageZoomView::mousePressed, this,
                [this, view](Qt::MouseButton button, Qt::KeyboardModifiers mods) {
                    if (button != Qt::LeftButton)
                        return;
                    // A plain click adds 50: 100 becomes 150. With Ctrl, 100 drops to 50 and from
                    // there in tens, 40, 30, 20, 10, where it stays. The steps of 50 need more
                    // than 50 to start from, so the zoom never reaches 0 this way.
                    const int z = view->zoom();
                    if (!(mods & Qt::ControlModifier))
                        view->setZoom(z + 50);
                    else if (z > 50)
                        view->setZoom(z - 50);
                    else if (z > 10)
                        view->setZoom(z - 10);
                    emit pictureZoomChanged();
                    emit documentStateChanged();
                });
        // The cursor shows what a click would do now, so it must follow the Ctrl key as the mouse
        // moves.
        connect(view, &ImageZoomView::mouseMoved, this, [view](Qt::KeyboardModifiers mods) {
            view->viewport()->setCursor(MagnifierCursor(!(mods & Qt::ControlModifier)));
        });
    }
    const QString path = tab->localPath();
    const DocumentFiles::Picture picture = DocumentFiles::readPicture(path);
    // On failure the view keeps the picture it had, and FileTime stays as it was.
    if (picture.image.isNull()) {
        UserDialogs::instance()->inform(QStringLiteral("Cannot open the picture \"%1\".\n%2")
                                            .arg(QDir::toNativeSeparators(path), picture.error),
                                        UserDialogs::Error);
        return false;
    }
    tab->ImageView->setPicture(picture.image);
    // checkReload compares the file with this time, so it has to belong to the picture just shown.
    tab->FileTime = picture.fileTime;
    tab->ImageView->setFocus();
    return true;
}

bool DocumentTabs::loadText(DocumentTab* tab)
{
    tab->IsPicture = false;
    const QString path = tab->localPath();
    // Read before an editor is made, so an unreadable file leaves a new page without one and an
    // open text untouched.
    const LoadedDocument doc = DocumentFiles::readText(path);
    if (!doc.ok) {
        UserDialogs::instance()->inform(
            QStringLiteral("Cannot open file \"%1\".\n%2").arg(QDir::toNativeSeparators(path), doc.error),
            UserDialogs::Error);
        return false;
    }
    createEditor(tab);
    tab->Encoding = doc.encoding;
    const QPointer<DocumentTab> alive(tab);
    // The load turns the event loop, in which the page may be closed down. The editor's own result
    // is tested first, then the tab, before either is touched again.
    if (!tab->Editor->loadBytes(doc.text, doc.encoding) || !alive)
        return false; // taken down while loading
    tab->FileTime = DocumentFiles::fileTime(path);
    updateModifiedMark(tab, false);
    // Sets the line marker and the caret panel for the new text, whatever signals the load itself
    // gave.
    onEditorChanged(tab);
    tab->Editor->setFocus();
    return true;
}

bool DocumentTabs::isLoading(DocumentTab* tab)
{
    return tab && tab->Editor && tab->Editor->isLoading();
}

bool DocumentTabs::isDocumentModified(DocumentTab* tab) const
{
    // A picture has no save point and so never counts as modified.
    if (!tab || tab->IsPicture || !tab->Editor)
        return false;
    return tab->Editor->isModifiedSinceSave();
}

void DocumentTabs::updateModifiedMark(DocumentTab* tab, bool modified)
{
    const int index = tab ? m_pages.indexOf(tab) : -1;
    if (index < 0)
        return;
    const QString caption = captionFor(tab, modified);
    // This runs on every caret move, so the tab bar is touched only when the caption really
    // differs.
    if (m_pages.tabText(index) != caption)
        m_pages.setTabText(index, caption);
}

// No value means there is no text to save, as for a picture or a half-loaded document; an empty
// text is a value and may be written.
std::optional<QByteArray> DocumentTabs::textOf(DocumentRecord* doc) const
{
    DocumentTab* tab = pageOfRecord(doc);
    // Half a text written over the file would lose the rest of it.
    if (!tab || !tab->Editor || isLoading(tab))
        return std::nullopt;
    return tab->Editor->textBytes();
}

// Call this after the file is written: the time is read from the disk, and with the old one
// checkReload would take the document's own save for a change from outside.
void DocumentTabs::markSaved(DocumentRecord* doc)
{
    DocumentTab* tab = pageOfRecord(doc);
    if (!tab || !tab->Editor)
        return;
    tab->Editor->setSavePoint();
    tab->FileTime = DocumentFiles::fileTime(tab->localPath());
    updateModifiedMark(tab, false);
    emit documentStateChanged();
}

bool DocumentTabs::replaceText(DocumentRecord* doc, const QByteArray& text)
{
    DocumentTab* tab = pageOfRecord(doc);
    if (!tab)
        return false;
    // A page without an editor starts from an empty text with a save point, so the text put in
    // below counts as a change against it.
    if (!tab->Editor) {
        createEditor(tab);
        if (!tab->Editor->loadBytes(QByteArray(), tab->Encoding))
            return false;
        tab->Editor->setSavePoint();
    }
    DocumentEditor* editor = tab->Editor;
    // The target spans the whole text, from 0 to the length; with 120 bytes held it is 0 to 120.
    // Replacing it is an ordinary edit, so it can be undone and moves the text off its save point,
    // which loadBytes would not do. The new bytes must be in the encoding the editor holds.
    editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, 0UL);
    editor->SendScintilla(
        QsciScintillaBase::SCI_SETTARGETEND,
        static_cast<unsigned long>(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)));
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()),
                          text.constData());
    return true;
}

bool DocumentTabs::settleEncoding(DocumentRecord* doc)
{
    return EightBitSaveCheck::settle(pageOfRecord(doc));
}

// For callers that changed the record's fields: caption, icon and tip are built again from what it
// holds now.
void DocumentTabs::showRecord(DocumentRecord* doc)
{
    DocumentTab* tab = pageOfRecord(doc);
    updateTabDecoration(tab);
    updateModifiedMark(tab, isDocumentModified(tab));
    emit documentStateChanged();
}

// A null record gives a null tab, which the callers test for.
DocumentTab* DocumentTabs::pageOfRecord(DocumentRecord* doc)
{
    return pageOf(doc);
}

QList<DocumentRecord*> DocumentTabs::openDocuments() const
{
    QList<DocumentRecord*> result;
    for (DocumentTab* tab : documents())
        result << tab;
    return result;
}

void DocumentTabs::makeCurrent(DocumentRecord* doc)
{
    if (DocumentTab* tab = pageOfRecord(doc))
        m_pages.setCurrentWidget(tab);
}

bool DocumentTabs::showFile(DocumentRecord* doc)
{
    DocumentTab* tab = pageOfRecord(doc);
    const QPointer<DocumentTab> alive(tab);
    const bool loaded = loadDocumentFile(tab);
    // The load ends with a signal to listeners, which might take the page down, so the tab is
    // tested once more.
    if (loaded && alive)
        updateModifiedMark(tab, false);
    return loaded;
}

// Closing works on the current page, so doc is made current first. It must not be null, or the
// page that happens to be current would be closed. A modified text is still asked about.
void DocumentTabs::discard(DocumentRecord* doc)
{
    makeCurrent(doc);
    closeDocument();
}

void DocumentTabs::onEditorChanged(DocumentTab* tab)
{
    if (!tab || !tab->Editor)
        return;
    updateModifiedMark(tab, isDocumentModified(tab));
    int line = 0, index = 0;
    tab->Editor->getCursorPosition(&line, &index);
    tab->Editor->markLine(line + 1);
    tab->MarkedLine = tab->Editor->markedLine();
    // A tab in the background may change too, for instance while it loads, and must not overwrite
    // the panel of the current one.
    if (tab == current())
        m_state.setPanelText(MainWindowState::CaretPanel, caretText(tab));
    emit documentStateChanged();
}

QString DocumentTabs::caretText(DocumentTab* tab)
{
    if (!tab || !tab->Editor)
        return {};
    int line = 0, index = 0;
    tab->Editor->getCursorPosition(&line, &index);
    // The column comes from Scintilla, which counts a tab by its width, and not from index. With
    // tabs 4 wide, a caret behind one leading tab in the first line shows as 1: 5.
    const long pos = tab->Editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long column =
        tab->Editor->SendScintilla(QsciScintillaBase::SCI_GETCOLUMN, static_cast<unsigned long>(pos));
    return QStringLiteral("%1: %2  ").arg(line + 1).arg(column + 1);
}

void DocumentTabs::checkReload(DocumentTab* tab)
{
    // A question dispatches events; an activation meanwhile must not ask again.
    if (!tab || m_checkingReload || isLoading(tab) || tab->IsRemote || !tab->HasFile ||
        tab->LocalFolder.isEmpty())
        return;
    const QFileInfo info(tab->localPath());
    // Only a strictly newer file is offered. FileTime is left alone after a No, so the question
    // comes back when the page is next activated.
    if (!info.exists() || !(info.lastModified() > tab->FileTime))
        return;
    m_checkingReload = true;
    // The page may be closed while the question is open; the guard then turns null and nothing is
    // loaded.
    QPointer<DocumentTab> guard(tab);
    const auto answer = UserDialogs::instance()->ask(
        tab->FileName + QStringLiteral(" has been modified.\nDo you want to reload this file?"),
        UserDialogs::Yes | UserDialogs::No, UserDialogs::Question);
    m_checkingReload = false;
    if (answer == UserDialogs::Yes && guard)
        loadDocumentFile(guard);
}

bool DocumentTabs::askSaveChanges()
{
    return m_closing->askSaveChanges(current());
}

bool DocumentTabs::hasUnsentEdit(DocumentTab* tab) const
{
    return m_closing->hasUnsentEdit(tab);
}

bool DocumentTabs::askUnsentEdit(DocumentTab* tab)
{
    return m_closing->askUnsentEdit(tab);
}

QStringList DocumentTabs::pendingDeletions() const
{
    return m_closing->pendingDeletions();
}

void DocumentTabs::uploadFinished(const QString& path, bool ok)
{
    m_closing->uploadFinished(path, ok);
}

// True means that closing may go on, not that a document went: it is also returned when there is
// no page and when the explorer page is current. False stops closeAllDocuments.
bool DocumentTabs::closeDocument()
{
    QWidget* page = m_pages.currentWidget();
    if (!page) {
        emit documentStateChanged();
        return true;
    }
    if (page == m_explorer) {
        selectNextPage();
        return true;
    }
    QPointer<DocumentTab> tab = qobject_cast<DocumentTab*>(page);
    if (!tab)
        return true;
    // Not while its text is still going in: the load would write into a
    // destroyed editor. Like an abandon, so Close All stops too.
    if (isLoading(tab))
        return false;
    if (isDocumentModified(tab) && !m_closing->askAboutChanges(tab))
        return false;
    // The questions ran the event loop: look the page up again.
    if (!tab)
        return false;
    // Needs the record, so it runs while the page still exists, and only after the questions have
    // been answered.
    m_closing->removeWorkingCopy(tab);
    destroyPage(m_pages.indexOf(tab));
    emit documentStateChanged();
    return true;
}

void DocumentTabs::destroyPage(int index)
{
    auto* tab = qobject_cast<DocumentTab*>(m_pages.widget(index));
    if (!tab)
        return;
    // Listeners hear of it while the tab still has its editor and its place among the pages.
    emit documentClosing(tab);
    // The page is deleted later, from the event loop, perhaps after the shared lexers are gone, so
    // its editor lets go of them now.
    if (tab->Editor)
        tab->Editor->setLexer(nullptr);
    // The page before it becomes current; the last one when it stood first.
    int target = -1;
    // Hidden pages are skipped: closing page 3 with page 2 hidden goes to page 1. When no visible
    // page stands before it, the second loop takes the last visible one behind it, so closing page
    // 0 of four goes to page 3.
    for (int i = index - 1; i >= 0 && target < 0; --i) {
        if (m_pages.isTabVisible(i))
            target = i;
    }
    for (int i = m_pages.count() - 1; i > index && target < 0; --i) {
        if (m_pages.isTabVisible(i))
            target = i;
    }
    if (target >= 0)
        m_pages.setCurrentIndex(target);
    // The index is looked up again because the change of page above ran the listeners, who may
    // have moved things.
    m_pages.removeTab(m_pages.indexOf(tab));
    // These entries are keyed by the tab's address, which a later tab could get again and would
    // then inherit the old host.
    m_hosts.remove(tab);
    m_lineBreaks->forget(tab);
    // Runs after the page is out, so that a document of the same name left on its own loses its
    // folder hint.
    refreshCaptions();
    tab->hide();
    // The close may have started in a signal of the page's own editor, so the page has to outlive
    // this call. removeTab itself deletes nothing.
    tab->deleteLater();
}

bool DocumentTabs::closeAllDocuments()
{
    QList<DocumentTab*> open = documents();
    while (!open.isEmpty()) {
        // With the explorer page current, closeDocument would only step to another page and close
        // nothing.
        if (!current())
            m_pages.setCurrentWidget(open.first());
        if (!closeDocument())
            return false;
        const QList<DocumentTab*> left = documents();
        // Each round must leave fewer documents, for example 2 after 3. Documents closed before a
        // refusal stay closed.
        if (left.size() >= open.size())
            break; // nothing closed: do not spin
        open = left;
    }
    return true;
}

// A new document has no server folder and so does not count, although it is marked remote.
bool DocumentTabs::isServerDocument(const DocumentTab* tab)
{
    return tab && tab->IsRemote && tab->IsWorkingCopy && tab->HasFile && !tab->RemoteFolder.isEmpty();
}

bool DocumentTabs::closeServerDocuments()
{
    QList<QPointer<DocumentTab>> closing;
    for (DocumentTab* tab : documents()) {
        if (isServerDocument(tab))
            closing << tab;
    }
    // Every question first: a Cancel must find all tabs still open.
    for (const QPointer<DocumentTab>& tab : std::as_const(closing)) {
        if (!tab)
            continue;
        // A document still loading stops the whole action here, before any page has been closed.
        if (isLoading(tab))
            return false;
        if (!isDocumentModified(tab))
            continue;
        m_pages.setCurrentWidget(tab);
        if (!m_closing->askAboutChanges(tab))
            return false;
    }
    // Only the pages collected at the start are closed; documents opened while the questions ran
    // stay.
    for (const QPointer<DocumentTab>& tab : std::as_const(closing)) {
        // The questions ran the event loop: a tab may have gone meanwhile.
        if (!tab || isLoading(tab))
            continue;
        m_closing->removeWorkingCopy(tab);
        destroyPage(m_pages.indexOf(tab));
    }
    emit documentStateChanged();
    return true;
}

QString DocumentTabs::captionFor(DocumentTab* tab, bool modified) const
{
    // Built from the name rather than by trimming the caption, so a name that
    // itself ends in "*" keeps it.
    QString caption = tab->FileName;
    const QString hint = m_captionHints.value(tab);
    if (!hint.isEmpty())
        caption += QStringLiteral(" — ") + hint;
    // The tab bar takes a single & as the mark of a shortcut key. Doubling comes after the hint is
    // added, so folders are covered too: a&b.txt with the hint docs, modified, becomes a&&b.txt —
    // docs*.
    caption.replace(u'&', QStringLiteral("&&"));
    if (modified)
        caption += u'*';
    return caption;
}

// The server folder wins over the local one, which for a remote document is only where its copy
// lies. Empty for a document that has neither.
QString DocumentTabs::folderOf(const DocumentTab* tab) const
{
    if (!tab->RemoteFolder.isEmpty())
        return RemoteText::decode(tab->RemoteFolder);
    if (!tab->IsRemote && tab->HasFile)
        return QDir::fromNativeSeparators(tab->LocalFolder);
    return {};
}

void DocumentTabs::refreshCaptions()
{
    QHash<QString, QList<DocumentTab*>> byName;
    const QList<DocumentTab*> all = documents();
    for (DocumentTab* tab : all)
        byName[tab->FileName].append(tab);
    // Hints are built from nothing each time, so none is left for a tab that was closed or
    // renamed.
    m_captionHints.clear();
    for (const QList<DocumentTab*>& same : std::as_const(byName)) {
        if (same.size() < 2)
            continue;
        // folders, hints and same run in step by index. A tab without a folder keeps its empty
        // place in the list and its bare name as caption.
        QStringList folders;
        for (DocumentTab* tab : same)
            folders << folderOf(tab);
        const QStringList hints = DistinguishingFolders(folders);
        for (qsizetype i = 0; i < same.size(); ++i) {
            if (!folders.at(i).isEmpty())
                m_captionHints.insert(same.at(i), hints.at(i));
        }
    }
    // Goes over all tabs, because opening a second index.html also changes the caption of the
    // first.
    for (DocumentTab* tab : all) {
        const int index = m_pages.indexOf(tab);
        const QString caption = captionFor(tab, isDocumentModified(tab));
        if (index >= 0 && m_pages.tabText(index) != caption)
            m_pages.setTabText(index, caption);
    }
}

QString DocumentTabs::lineBreakName(DocumentTab* tab)
{
    return m_lineBreaks->name(tab);
}

void DocumentTabs::updateTabDecoration(DocumentTab* tab)
{
    const int index = tab ? m_pages.indexOf(tab) : -1;
    if (index < 0)
        return;
    refreshCaptions();
    // The host is noted once, when a server folder is first seen, as the session may later be on
    // another server.
    if (!tab->RemoteFolder.isEmpty() && !m_hosts.contains(tab) && m_hostName)
        m_hosts.insert(tab, m_hostName());
    QStyle* style = m_pages.style();
    // A failed upload takes the place of the usual icon and tip, and returns early; the next call
    // with the mark cleared restores them.
    if (tab->UploadFailed) {
        m_pages.setTabIcon(index, style->standardIcon(QStyle::SP_MessageBoxWarning));
        const QString kept = recoveryCopy(tab->localPath());
        m_pages.setTabToolTip(index, tab->FileName + QStringLiteral(" - not on server") +
                                         (kept.isEmpty() ? QString()
                                                         : QStringLiteral("; a copy is kept in ") +
                                                               QDir::toNativeSeparators(kept)));
        return;
    }
    const bool local = !tab->IsRemote && tab->HasFile;
    m_pages.setTabIcon(index, local ? style->standardIcon(QStyle::SP_FileIcon) : QIcon());
    QString tip = tab->FileName;
    if (!tab->RemoteFolder.isEmpty()) {
        QString path = RemoteText::decode(tab->RemoteFolder);
        if (!path.endsWith(u'/'))
            path += u'/';
        path += tab->FileName;
        // The server the document remembers; else the one it was opened from.
        const bool known = !tab->Server.isEmpty();
        // Port 21, the default of FTP, is passed as 0, while 2121 is passed as it is. A host from
        // m_hosts has no port noted and gets 0 too.
        const quint16 port = known && tab->Server.port != 21 ? tab->Server.port : 0;
        const QString host = FtpUrl::authorityText(known ? tab->Server.host : m_hosts.value(tab), port);
        // Without a host the tip is the bare path. With one, a path such as pub/a.txt gets a slash
        // in front so it does not run into the host.
        tip = host.isEmpty() ? path
                             : QStringLiteral("ftp://") + host + (path.startsWith(u'/') ? path : u'/' + path);
    } else if (local) {
        tip = QDir::toNativeSeparators(tab->localPath());
    }
    m_pages.setTabToolTip(index, tip);
}

void DocumentTabs::setUploadFailed(DocumentTab* tab, bool failed)
{
    if (!tab)
        return;
    tab->UploadFailed = failed;
    updateTabDecoration(tab);
    emit documentStateChanged();
}

void DocumentTabs::stepPage(int direction)
{
    const int n = m_pages.count();
    const int from = m_pages.currentIndex();
    for (int k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++, hence the added n: from page 0 of
        // four, one step back gives -1, then 3. The last step, k = n, returns to the start, so a
        // lone visible page is chosen again. With no pages the loop does not run, and nothing is
        // divided by 0.
        const int i = ((from + direction * k) % n + n) % n;
        if (m_pages.isTabVisible(i)) {
            m_pages.setCurrentIndex(i);
            return;
        }
    }
}

void DocumentTabs::selectPreviousPage()
{
    stepPage(-1);
}
void DocumentTabs::selectNextPage()
{
    stepPage(+1);
}

CommandConditions DocumentTabs::documentConditions() const
{
    CommandConditions c;
    DocumentTab* tab = current();
    c.isDocument = tab != nullptr;
    c.explorerCurrent = m_explorer && m_pages.currentWidget() == m_explorer;
    if (tab) {
        c.isPicture = tab->IsPicture;
        if (tab->Editor && !tab->IsPicture) {
            c.canUndo = tab->Editor->isUndoAvailable();
            c.canRedo = tab->Editor->isRedoAvailable();
            // A selection counts only while the editor has the focus; one left behind in an editor
            // without it does not enable the commands.
            c.hasSelection = tab->Editor->hasFocus() && tab->Editor->hasSelectedText();
        }
    }
    return c;
}

void DocumentTabs::onCurrentPageChanged(int index)
{
    QWidget* page = m_pages.widget(index);
    // Removing a page before the current one renumbers it without changing it.
    if (page == m_lastCurrent)
        return;
    // Noted before the reload question, which runs the event loop and may bring further page
    // changes in here.
    m_lastCurrent = page;
    if (auto* tab = qobject_cast<DocumentTab*>(page)) {
        // Pages also change while a closing window takes them down: no questions then.
        if (m_pages.isVisible())
            checkReload(tab);
        // Another page may have become current during the question, and the panel must then keep
        // that one's caret.
        if (tab->Editor && m_pages.currentWidget() == tab)
            m_state.setPanelText(MainWindowState::CaretPanel, caretText(tab));
    }
    emit currentDocumentChanged();
}

void DocumentTabs::showPageMenu(const QPoint& tabBarPos)
{
    // Tab indices of the bar include hidden tabs, so they are page indices.
    const int index = m_pages.tabBar()->tabAt(tabBarPos);
    if (index < 0)
        return;
    // The menu acts on the current document, so the page under the mouse is made current first.
    // The explorer page is selected too but gets no menu.
    m_pages.setCurrentIndex(index);
    if (qobject_cast<DocumentTab*>(m_pages.widget(index)))
        m_pagePopup->menu()->popup(m_pages.tabBar()->mapToGlobal(tabBarPos));
}

QMenu* DocumentTabs::pagePopup() const
{
    return m_pagePopup->menu();
}

bool DocumentTabs::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event goes on to the editor. The signal lets the commands be judged again,
    // since documentConditions asks for the focus.
    if (event->type() == QEvent::FocusIn && qobject_cast<DocumentEditor*>(watched))
        emit documentStateChanged();
    return QObject::eventFilter(watched, event);
}

void DocumentTabs::writeLog(const QString& text)
{
    if (m_log)
        m_log->writeLog(text);
}

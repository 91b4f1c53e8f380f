#pragma once
// The tab strip of documents on the page control: creating pages and their
// editors or picture views, the "*" mark and the tab's marks, captions,
// reload offers, closing, the document menu and the picture tabs' click
// zoom. It is the pages the roads without widgets ask (DocumentPages): the
// file bytes come from DocumentFiles, the close questions and the fate of
// working copies from DocumentClosing, the save road plugs in through
// setSaveHandler, setUploadHandler and setWorkingCopyInUse. Works on any
// QTabWidget whose first page is the explorer page.

#include "documents/CommandStates.h"
#include "documents/DocumentPages.h"
#include "documents/EditorProperties.h"
#include "documents/SyntaxChooser.h"
#include "documents/ui/DocumentTab.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class CodeTemplateStore;
class DocumentPagePopup;
class DisplayLineProcessor;
class LexerSet;
class LineBreakCounter;
class MainWindowState;
class QAction;
class QMenu;
class QTabWidget;
class QWidget;
class DocumentTab;
struct AppSettings;

class DocumentClosing;

class DocumentTabs : public QObject, public DocumentPages
{
    Q_OBJECT
public:
    // What the close of a document needs to know of the current site.
    struct SiteInfo
    {
        QString LocalDir;
        bool LocalBackup = false; // the site keeps its working copies
    };

    // explorerPage is the page control's fixed first page. log may be null
    // (then nothing is logged).
    DocumentTabs(QTabWidget& pages, QWidget* explorerPage, MainWindowState& state, DisplayLineProcessor* log,
                 QObject* parent = nullptr);
    // The same, reading the syntax lists from the settings record at each use
    // (the record outlives this object).
    DocumentTabs(QTabWidget& pages, QWidget* explorerPage, MainWindowState& state,
                 const AppSettings& settings, DisplayLineProcessor* log, QObject* parent = nullptr);
    ~DocumentTabs() override;

    QTabWidget& pageControl() const { return m_pages; }
    QWidget* explorerPage() const { return m_explorer; }
    LexerSet& lexers() const { return *m_lexers; }
    QMenu* pagePopup() const;

    // Settings read at each use (the window's settings record feeds them).
    void setSyntaxLists(std::function<SyntaxLists()> provider);
    void setSiteInfo(std::function<SiteInfo()> provider);
    // Save of one document (the opener's Save): true when it was saved or its
    // upload started. Called by askSaveChanges' Yes and the menu's Save.
    void setSaveHandler(std::function<bool(DocumentTab*)> handler);
    // True while an upload of the document's local file still runs.
    void setWorkingCopyInUse(std::function<bool(DocumentTab*)> inUse);
    // Uploads a document to its own server now, connecting there first when
    // needed: true when the upload started.
    void setUploadHandler(std::function<bool(DocumentTab*)> handler);
    // Where the copy of a working copy the server did not get is kept
    // (empty: none). Such a working copy is deleted on close only when
    // that copy exists.
    void setRecoveryCopy(std::function<QString(const QString& workingCopy)> kept);
    QString recoveryCopy(const QString& workingCopy) const;
    // The window's code templates and hot key; each new editor gets a copy.
    void setCodeTemplates(const CodeTemplateStore* store, std::function<QKeySequence()> hotKey);
    // Hands every open editor a fresh copy (after the templates were edited).
    void copyTemplatesToEditors();
    // The server a remote document is opened from, for its tab's tool tip.
    void setHostName(std::function<QString()> host) { m_hostName = std::move(host); }
    // The document's line-break style as its text holds it now ("LF",
    // "CRLF", "CR", "Mixed"); counted again only after the text changed.
    QString lineBreakName(DocumentTab* tab);
    // Applies to every open editor, the shared lexers and each editor to come.
    void setEditorProperties(const EditorProperties& properties);
    const EditorProperties& editorProperties() const { return m_properties; }

    // The current document (null on the explorer page or without pages).
    DocumentTab* current() const;
    QList<DocumentTab*> documents() const;

    // New: "untitled" + the next value of an 8-bit counter, in the temporary folder.
    DocumentTab* newDocument();
    // An empty document page named fileName, appended and made current; no editor yet.
    DocumentTab* createDocumentTab(const QString& fileName);
    void createEditor(DocumentTab* tab);
    // Loads LocalFolder + FileName into the tab: a picture view for picture
    // files, else the editor. On failure tells the user and returns false.
    bool loadDocumentFile(DocumentTab* tab);
    bool isDocumentModified(DocumentTab* tab) const;
    // The tab's text is still being fed into its editor (read-only meanwhile):
    // it cannot be closed, saved or reloaded until the load ends.
    static bool isLoading(DocumentTab* tab);
    void updateModifiedMark(DocumentTab* tab, bool modified);
    // Offers to reload a local document whose file changed on disk.
    void checkReload(DocumentTab* tab);
    // Save changes of the current document? false = the user abandoned.
    bool askSaveChanges();
    // The document's edit is not on its server: its last upload failed or it
    // was saved while not connected, and no upload of it runs now.
    bool hasUnsentEdit(DocumentTab* tab) const;
    // For such a document at exit: upload it now, keep it on this computer
    // (offered again at the next start), or Cancel. false = abandoned.
    bool askUnsentEdit(DocumentTab* tab);
    // Closes the current page; false = abandoned (the caller stops too).
    bool closeDocument();
    // Closes every document; false = abandoned at one of them.
    bool closeAllDocuments();
    // Documents whose file is a working copy of a server file (opened from
    // the server, or a new document saved there); local files and untitled
    // documents are not.
    static bool isServerDocument(const DocumentTab* tab);
    // Disconnect: closes the server documents and nothing else. Every
    // modified one is asked about before any closes, so a Cancel at any
    // question leaves every tab and text as it was (false).
    bool closeServerDocuments();

    // An upload of path ended; a close that waited for it deletes the file
    // now when ok, and keeps it when the upload failed.
    void uploadFinished(const QString& path, bool ok);
    QStringList pendingDeletions() const;
    DocumentClosing& closing() const { return *m_closing; }

    // Shows the tab's "not on server" mark (UploadFailed) and its icon.
    void updateTabDecoration(DocumentTab* tab);

    // What the roads without widgets ask of the pages.
    QList<DocumentRecord*> openDocuments() const override;
    DocumentRecord* currentDocument() const override { return current(); }
    void makeCurrent(DocumentRecord* doc) override;
    DocumentRecord* addDocument(const QString& fileName) override { return createDocumentTab(fileName); }
    DocumentRecord* addUntitledDocument() override { return newDocument(); }
    bool showFile(DocumentRecord* doc) override;
    void discard(DocumentRecord* doc) override;
    void setDocumentName(DocumentRecord* doc, const QString& name) override;
    void chooseSyntaxKind(DocumentRecord* doc) override;
    bool isLoading(DocumentRecord* doc) const override { return isLoading(pageOfRecord(doc)); }
    bool isModified(DocumentRecord* doc) const override { return isDocumentModified(pageOfRecord(doc)); }
    std::optional<QByteArray> textOf(DocumentRecord* doc) const override;
    void markSaved(DocumentRecord* doc) override;
    bool replaceText(DocumentRecord* doc, const QByteArray& text) override;
    bool settleEncoding(DocumentRecord* doc) override;
    void showRecord(DocumentRecord* doc) override;
    void setUploadFailed(DocumentTab* tab, bool failed);

    // Ctrl+Tab (previous) and Ctrl+Shift+Tab (next): wrap, skip hidden pages.
    void selectPreviousPage();
    void selectNextPage();

    // The document part of the command conditions (document, editor selection,
    // undo/redo, picture, explorer); the window adds the rest.
    CommandConditions documentConditions() const;

    void onCurrentPageChanged(int index);
    void showPageMenu(const QPoint& tabBarPos);

    // "line: column  " of the document's caret (from 1), for the caret panel.
    static QString caretText(DocumentTab* tab);

signals:
    void currentDocumentChanged();
    // Caption, modified state, caret or selection of a document changed.
    void documentStateChanged();
    // A picture's zoom changed (the status bar shows size and zoom).
    void pictureZoomChanged();
    // The document menu's "Editor Properties".
    void editorPropertiesRequested();
    // A document's page is about to go (its questions were answered).
    void documentClosing(DocumentTab* tab);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static DocumentTab* pageOfRecord(DocumentRecord* doc);
    void onEditorChanged(DocumentTab* tab);
    bool loadPicture(DocumentTab* tab);
    bool loadText(DocumentTab* tab);
    void destroyPage(int index);
    void writeLog(const QString& text);
    // Same-named documents show the part of their folder that tells them apart.
    void refreshCaptions();
    QString captionFor(DocumentTab* tab, bool modified) const;
    QString folderOf(const DocumentTab* tab) const;
    void stepPage(int direction);

    QTabWidget& m_pages;
    QPointer<QTabWidget> m_pagesAlive; // the window may destroy the pages first
    QPointer<QWidget> m_lastCurrent;
    QWidget* m_explorer;
    MainWindowState& m_state;
    DisplayLineProcessor* m_log;
    std::unique_ptr<LexerSet> m_lexers;
    std::function<SyntaxLists()> m_syntaxLists;
    std::function<SiteInfo()> m_siteInfo;
    std::function<bool(DocumentTab*)> m_saveHandler;
    std::unique_ptr<DocumentClosing> m_closing;
    const CodeTemplateStore* m_templates = nullptr;
    std::function<QKeySequence()> m_templateKey;
    EditorProperties m_properties = EditorProperties::defaults();
    std::function<QString()> m_hostName;
    QHash<const QObject*, QString> m_hosts;        // remote documents' server
    QHash<const QObject*, QString> m_captionHints; // folder part after the name
    LineBreakCounter* m_lineBreaks = nullptr;
    quint8 m_untitledCounter = 0;
    DocumentPagePopup* m_pagePopup = nullptr;
    bool m_checkingReload = false;
};

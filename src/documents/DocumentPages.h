#pragma once
// What the roads that open, save and restore documents ask of the pages
// that show them. The roads decide; the pages (DocumentTabs) only show:
// they hold each document's text in its view, its "*" and its marks. Every
// call may run the event loop no more than its comment says.

#include "documents/DocumentRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class DocumentPages
{
public:
    virtual ~DocumentPages() = default;

    virtual QList<DocumentRecord*> openDocuments() const = 0;
    // The current document; null on the explorer page.
    virtual DocumentRecord* currentDocument() const = 0;
    virtual void makeCurrent(DocumentRecord* doc) = 0;
    // A page for fileName, appended and made current, without a view yet.
    virtual DocumentRecord* addDocument(const QString& fileName) = 0;
    // A new untitled document with an empty text.
    virtual DocumentRecord* addUntitledDocument() = 0;
    // Shows the document's file (a picture or a text); a long text loads
    // while the event loop turns. False, the user told why, when it cannot.
    virtual bool showFile(DocumentRecord* doc) = 0;
    // Takes the document's page down without questions.
    virtual void discard(DocumentRecord* doc) = 0;

    virtual void setDocumentName(DocumentRecord* doc, const QString& fileName) = 0;
    virtual void chooseSyntaxKind(DocumentRecord* doc) = 0;
    virtual bool isLoading(DocumentRecord* doc) const = 0;
    virtual bool isModified(DocumentRecord* doc) const = 0;
    // The bytes the document's text would be written as; none without a text.
    virtual std::optional<QByteArray> textOf(DocumentRecord* doc) const = 0;
    // The text as it is now was written to the document's file.
    virtual void markSaved(DocumentRecord* doc) = 0;
    // The document's text becomes text (an undoable edit, so the document is
    // modified); a document without a view gets an empty text view first.
    virtual bool replaceText(DocumentRecord* doc, const QByteArray& text) = 0;
    // Settles, asking the user, what an 8-bit file cannot hold; false: the
    // save stops with the text as it was.
    virtual bool settleEncoding(DocumentRecord* doc) = 0;
    // Shows what the record says now (name, folder, server, UploadFailed)
    // on the document's tab, and its "*".
    virtual void showRecord(DocumentRecord* doc) = 0;
};

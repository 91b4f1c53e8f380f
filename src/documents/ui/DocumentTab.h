#pragma once
// One open document's page: either a text editor or a picture view, on top
// of the document's record (DocumentRecord: names, folders, remote or
// local, encoding). The editor is only its view; the modified state lives
// in the editor's save point and is never stored here.

#include "documents/DocumentRecord.h"

#include <QWidget>

class DocumentEditor;
class ImageZoomView;

class DocumentTab : public QWidget, public DocumentRecord
{
    Q_OBJECT
public:
    explicit DocumentTab(QWidget* parent = nullptr);

    QObject* lifetime() override { return this; }

    DocumentEditor* Editor = nullptr;
    ImageZoomView* ImageView = nullptr;
    // The line (from 1) that carries the caret-line colour; 0 = none.
    int MarkedLine = 0;
};

// The page of a record the pages made (every record is one).
inline DocumentTab* pageOf(DocumentRecord* doc)
{
    return static_cast<DocumentTab*>(doc);
}

#pragma once
// Save As: a document gets a new name, on the server the session is
// connected to (asked for a local file while connected) or as a file on
// this computer. A name on the server is then saved by the save road like
// any remote document; the new name starts with no record of the server
// file, since one of the old name says nothing of it.

#include "documents/DocumentContext.h"

class DocumentSaver;

class DocumentSaveAs
{
public:
    DocumentSaveAs(DocumentContext& context, DocumentSaver& saver);

    bool saveAs(DocumentRecord* doc);
    bool saveAsLocalFile(DocumentRecord* doc);

private:
    bool saveAsOnServer(DocumentRecord* doc);

    DocumentContext& m_context;
    DocumentSaver& m_saver;
};

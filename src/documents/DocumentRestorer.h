#pragma once
// Opens a text kept after a crash (or kept because the server never got it)
// as a modified document of its origin: a local file as it is now with the
// kept text over it, so undo leads back to the file; a server file as its
// working copy with the record it had. It reaches the file or the server
// only when the user saves it.

#include "documents/DocumentContext.h"
#include "documents/UnsavedJournal.h"

class DocumentOpening;
class UnsentEdits;

class DocumentRestorer
{
public:
    DocumentRestorer(DocumentContext& context, DocumentOpening& opening, UnsentEdits& unsent);

    DocumentRecord* restore(const UnsavedJournal::Entry& entry);

private:
    DocumentContext& m_context;
    DocumentOpening& m_opening;
    UnsentEdits& m_unsent;
};

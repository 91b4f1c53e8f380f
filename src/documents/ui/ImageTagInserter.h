#pragma once
// A picture row of the remote list double-clicked while an HTML or PHP
// document is current: the picture is fetched in binary into the temporary
// folder, GIF and JPEG files are measured (and their copy removed), and the
// tag goes in place of the editor's selection with the caret before it.

#include <QString>

class DocumentTabs;
class MainWindowState;
class RemoteSession;
struct RemoteEntry;

class ImageTagInserter
{
public:
    ImageTagInserter(MainWindowState& state, RemoteSession& session, DocumentTabs& tabs)
        : m_state(state), m_session(session), m_tabs(tabs)
    {
    }

    // False when nothing was inserted (no editor, a GIF or JPEG that could
    // not be fetched or read: the reader's message was shown).
    bool insert(const RemoteEntry& row);

private:
    MainWindowState& m_state;
    RemoteSession& m_session;
    DocumentTabs& m_tabs;
};

#pragma once
// The three toolbars "Default", "FTP" and "Search" with their buttons, the
// host and user boxes and the find history box. Names double as the keys of
// the saved toolbar layout, so they must not change.

#include <QObject>

class CommandSet;
class QComboBox;
class QLineEdit;
class QMainWindow;
class QToolBar;

class MainToolbars : public QObject
{
    Q_OBJECT
public:
    MainToolbars(QMainWindow& window, const CommandSet& commands);

    QToolBar* general() const { return m_general; }
    QToolBar* ftp() const { return m_ftp; }
    QToolBar* search() const { return m_search; }
    QList<QToolBar*> all() const { return {m_general, m_ftp, m_search}; }

    QComboBox* hostBox() const { return m_host; }
    QLineEdit* userBox() const { return m_user; }
    QComboBox* findHistoryBox() const { return m_findHistory; }

private:
    QToolBar* bar(QMainWindow& window, const char* name, const CommandSet& commands,
                  const QStringList& buttons);

    QToolBar* m_general;
    QToolBar* m_ftp;
    QToolBar* m_search;
    QComboBox* m_host;
    QLineEdit* m_user;
    QComboBox* m_findHistory;
};

#pragma once
// Keeps the server's version of a file on this computer before a save
// replaces it: <folder>/<host>/<server folder>/<name with date and time>
// (an IPv6 host's ":" written "_"),
// at most Kept versions per file (the oldest go). A file not yet on the
// server has nothing to keep.

#include <QByteArray>
#include <QString>

class SaveConflictGuard;

class ServerBackup
{
public:
    static constexpr int Kept = 10;

    explicit ServerBackup(SaveConflictGuard& server) : m_server(server) {}

    // path: the server file (absolute, the server's bytes). True when the
    // version is kept or there is none; false with the reason in *error.
    bool keep(const QString& folder, const QString& host, const QByteArray& path, QString* kept,
              QString* error);
    // The local folder for the server folder of path; empty when a part of
    // it cannot be a local name.
    static QString placeFor(const QString& folder, const QString& host, const QByteArray& path);

private:
    SaveConflictGuard& m_server;
};

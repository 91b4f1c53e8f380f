#pragma once
// The remembered way of saving (SaveWay) for servers reached without a
// saved site (the host box, an ftp:// address), kept by host and port in the
// user's settings, group "SaveWays", and written as soon as it is answered.
// A saved site keeps its own answer with the site (SiteProfile).

#include "config/SiteProfile.h"

#include <QString>

class QSettings;

class SaveWayStore
{
public:
    // settings null: the user's settings.
    explicit SaveWayStore(QSettings* settings = nullptr) : m_settings(settings) {}

    SaveWay wayFor(const QString& host, quint16 port) const;
    bool store(const QString& host, quint16 port, SaveWay way);

    static QString keyFor(const QString& host, quint16 port);

private:
    QSettings* m_settings;
};
